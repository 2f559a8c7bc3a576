#!/usr/bin/env bash
# `make run`: the app in a window when there is a display, else headless with a snapshot.
set -euo pipefail
build=${1:-build}
bin="$build/host/vornmedia"
if [ ! -x "$bin" ]; then
    echo "run: $bin is not built" >&2
    exit 1
fi
mkdir -p out
if [ -n "${DISPLAY:-}" ]; then
    exec "$bin" --package app
fi
"$bin" --package app --headless --seconds "${SECONDS_TO_RUN:-6}" --snapshot out/snapshot.png \
    --dump-views out/views.json
echo "run: no display; wrote out/snapshot.png and out/views.json"
