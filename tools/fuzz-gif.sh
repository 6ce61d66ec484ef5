#!/usr/bin/env bash
# Builds the GIF fuzz target with Debian's clang (clang-14, libclang-rt-14-dev; not part of the presets or CI)
# and runs it, seeded with the GIF fixtures, for the given seconds (default 600). Inputs that fail land in
# build/fuzz/gif-findings/: copy each into tests/data/gif-fuzz/ so the robustness tests replay it.
set -euo pipefail
seconds=${1:-600}
if ! command -v clang++-14 >/dev/null; then
    echo "needs clang-14 and libclang-rt-14-dev: apt-get install -y clang-14 libclang-rt-14-dev" >&2
    exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target gif_fuzz -j4 >/dev/null
mkdir -p "$build/gif-corpus" "$build/gif-findings"
cp "$root"/tests/data/gif/*.gif "$build/gif-corpus/"
if compgen -G "$root/tests/data/gif-fuzz/*" >/dev/null; then
    cp "$root"/tests/data/gif-fuzz/* "$build/gif-corpus/"
fi
cd "$build"
./gif_fuzz -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/gif-findings/" "$build/gif-corpus"
