#!/usr/bin/env bash
# ci.sh [JOBS]: the three suites CI runs, one after the other, each in its own build folder:
# the plain build, the address+undefined sanitizer build and the thread sanitizer build. Every suite
# runs even when an earlier one failed; the exit status is non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
suites=("plain:build:" "address:build-asan:address" "thread:build-tsan:thread")
passed=0
failed=0
status=0
summary=()
for suite in "${suites[@]}"; do
    IFS=: read -r name folder sanitize <<<"$suite"
    echo "== ci: $name suite ($folder)"
    log=$(mktemp)
    start=$(date +%s)
    make --no-print-directory test BUILD="$folder" SANITIZE="$sanitize" JOBS="$jobs" 2>&1 | tee "$log"
    result=${PIPESTATUS[0]}
    seconds=$(($(date +%s) - start))
    # ctest's closing line: "97% tests passed, 13 tests failed out of 433".
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
    rm -f "$log"
    if [ -n "$line" ]; then
        f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
        n=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
        passed=$((passed + n - f))
        failed=$((failed + f))
    else
        line="no tests ran (the build failed)"
        failed=$((failed + 1))
    fi
    [ "$result" -eq 0 ] || status=1
    summary+=("$(printf '%-8s %5ss  %s' "$name" "$seconds" "$line")")
done
echo "== ci: summary"
printf '%s\n' "${summary[@]}"
echo "ci: $passed passed, $failed failed"
exit $status
