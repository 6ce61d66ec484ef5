#!/usr/bin/env bash
# Runs every test several times on a machine kept busy on purpose, to find the tests that pass only when the
# machine has time to spare: ctest at twice the core count beside one busy process per core. Lists every
# test that failed at least once, with how often. Not for CI: it takes long.
#
#   bash tools/stress-tests.sh [runs]     # 3 runs by default; TAVONA_PRESET picks the preset (debug)
#
# Each run's output is kept in build/<preset>/stress/run-<n>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [runs]" >&2
    exit 2
fi
preset=${TAVONA_PRESET:-debug}
cores=$(nproc)
build=build/$preset

[[ -f $build/CMakeCache.txt ]] || cmake --preset "$preset"
cmake --build --preset "$preset" -j "$cores"

busy=()
stop_busy() {
    if ((${#busy[@]})); then
        kill "${busy[@]}" 2>/dev/null || true
        wait "${busy[@]}" 2>/dev/null || true
    fi
    busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for ((i = 0; i < cores; ++i)); do
    yes >/dev/null &
    busy+=($!)
done

mkdir -p "$build/stress"
failed="$build/stress/failed.txt"
: >"$failed"
export QT_QPA_PLATFORM=offscreen
for ((run = 1; run <= runs; ++run)); do
    log="$build/stress/run-$run.log"
    echo "run $run of $runs: ctest -j $((2 * cores)) beside $cores busy processes ($log)"
    # A hung test ends at the time-out and counts as failed, so every run ends.
    rm -f "$build/Testing/Temporary/LastTestsFailed.log"
    ctest --preset "$preset" -j "$((2 * cores))" --timeout 600 >"$log" 2>&1 || true
    grep -E "tests passed|Total Test time" "$log" | sed 's/^/    /' || true
    if [[ -f $build/Testing/Temporary/LastTestsFailed.log ]]; then
        cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log" >>"$failed"
    fi
done
stop_busy

if [[ -s $failed ]]; then
    echo "failed at least once (times, test):"
    sort "$failed" | uniq -c | sort -rn
    exit 1
fi
echo "no test failed in $runs runs"
