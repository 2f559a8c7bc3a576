#!/usr/bin/env bash
# fuzz.sh BUILD SECONDS JOBS: builds the libFuzzer targets with clang in BUILD and runs each for
# SECONDS on its corpus, then prints what each did. A run goes on past what it finds (crashes,
# timeouts, inputs that need too much memory); the inputs that show them are kept in
# BUILD/fuzz/findings/TARGET, new interesting inputs in BUILD/fuzz/corpus/TARGET (fold them into
# the committed corpus with `fuzz_TARGET -merge=1 CORPUS_DIR BUILD/fuzz/corpus/TARGET`).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-180}
jobs=${3:-$(nproc)}

# The committed corpus of each target: text inputs in tests/fuzz/corpus, files in tests/fixtures.
declare -A corpus=(
    [json]=tests/fuzz/corpus/json
    [url]=tests/fuzz/corpus/url
    [color_text]=tests/fuzz/corpus/color_text
    [stage_records]=tests/fuzz/corpus/stage_records
    [image_decoder]=tests/fixtures/images
    [ass]=tests/fixtures/ass
)
targets=(json url color_text stage_records image_decoder ass)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON \
    >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target fuzz || exit 1

status=0
report=()
for target in "${targets[@]}"; do
    work="$build/fuzz/corpus/$target"
    findings="$build/fuzz/findings/$target"
    tmp="$build/fuzz/tmp"
    log="$build/fuzz/$target.log"
    mkdir -p "$work" "$findings" "$tmp"
    echo "== fuzz_$target: $seconds s on ${corpus[$target]}"
    # Forked, so that one finding does not end the run; libass asks gigabytes for some scripts
    # with a tiny play area, which counts as a finding (an oom) rather than stopping the soak. An
    # input that runs in milliseconds alone has taken over 10 s on a machine busy with builds,
    # hence the generous time per input.
    TMPDIR="$tmp" "$build/tests/fuzz/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_ooms=1 \
        -ignore_timeouts=1 -timeout=30 -rss_limit_mb=2048 -max_total_time="$seconds" \
        -artifact_prefix="$findings/" "$work" "${corpus[$target]}" >"$log" 2>&1
    rm -rf "$tmp"
    # The parent's last status line: "#1234: cov: .. exec/s: .. oom/timeout/crash: 0/0/0 time: .."
    last=$(grep -E '^#[0-9]+: ' "$log" | tail -1)
    runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    counts=$(grep -oE 'oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' <<<"$last" | grep -oE '[0-9/]+$')
    IFS=/ read -r ooms timeouts crashes <<<"${counts:-0/0/0}"
    kept=$(find "$findings" -type f | wc -l)
    [ -n "$runs" ] || { runs=0; status=1; echo "fuzz_$target did not run; see $log"; tail -5 "$log"; }
    [ "$crashes" -eq 0 ] || status=1
    report+=("$(printf '%-20s %12s executions  %s crashes  %s timeouts  %s ooms  (%s inputs in %s)' \
        "fuzz_$target" "$runs" "$crashes" "$timeouts" "$ooms" "$kept" "$findings")")
done
echo "== fuzz: summary ($seconds s each)"
printf '%s\n' "${report[@]}"
exit $status
