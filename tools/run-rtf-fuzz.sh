#!/usr/bin/env bash
# Fuzzes the rich-text reader with libFuzzer for a while (default 600 seconds). Needs clang-14 and
# libclang-rt-14-dev; not part of CI. New inputs go to build/fuzz/rtf-corpus, crashes to build/fuzz/rtf-artifacts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
build="$root/build/fuzz"
cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target rtf_fuzz -j4
mkdir -p "$build/rtf-corpus" "$build/rtf-artifacts"
cp -n "$root"/tests/fuzz/rtf-corpus/* "$build/rtf-corpus/"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
exec "$build/rtf_fuzz" "$build/rtf-corpus" -dict="$root/tests/fuzz/rtf.dict" -max_len=8192 -rss_limit_mb=2048 \
     -max_total_time="$seconds" -artifact_prefix="$build/rtf-artifacts/" -print_final_stats=1
