#!/usr/bin/env bash
# with-display.sh [--always] [--screen WxHxD] [--dpi N] [--] COMMAND...
# Runs COMMAND with an X display: the caller's own when $DISPLAY is set (unless --always), else a
# virtual one (Xvfb) started for this run and stopped after it. Decided each time it runs, so a
# machine that got Xvfb from the setup a moment ago uses it. Without Xvfb the command runs as it
# is (and the tests that need a window skip). Xvfb picks its own free display number, so several
# runs on one machine never race for one.
set -euo pipefail
always=0
screen=1920x1080x24
dpi=96
while [ $# -gt 0 ]; do
    case "$1" in
    --always) always=1; shift ;;
    --screen) screen=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: with-display.sh [--always] [--screen WxHxD] [--dpi N] [--] COMMAND..." >&2; exit 2; }

if [ -n "${DISPLAY:-}" ] && [ $always -eq 0 ]; then exec "$@"; fi
if ! command -v Xvfb >/dev/null 2>&1; then
    [ $always -eq 1 ] && { echo "with-display: Xvfb is not installed" >&2; exit 77; }
    exec "$@"
fi

dir=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/number"
# Only local clients that hold this run's cookie: no TCP, and an authority file of our own with one
# entry for any display number (family "wild", no number), since Xvfb picks the number itself.
{
    printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'
    head -c 16 /dev/urandom
} >"$dir/auth"
Xvfb -displayfd 3 -screen 0 "$screen" -dpi "$dpi" -nolisten tcp -auth "$dir/auth" \
    3>"$dir/number" 2>"$dir/xvfb.log" &
xvfb=$!
number=
read -r -t 30 number <"$dir/number" || true
if [ -z "$number" ]; then
    echo "with-display: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"
export XAUTHORITY="$dir/auth"
status=0
"$@" || status=$?
exit $status
