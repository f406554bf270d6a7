#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on a copy of its seed
# corpus. Fails on the first crash or finding. Usage: scripts/fuzz.sh [seconds-per-target]
# The mutations start from a fixed seed (PAGORA_FUZZ_SEED, default 1), so that a run is the same
# exploration every time and a finding can be replayed; set it to 0 for a fresh random seed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$here/build-fuzz"
cmake -S "$here/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
# The editor target loads fonts; fontconfig's caches are not freed at exit.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for target in "$build"/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name="$(basename "$target")"
    corpus="$here/fuzz/corpus/${name#fuzz_}"
    mkdir -p "$work/$name"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work/$name"/
    log="$work/$name.log"
    dict=()
    [ -f "$here/fuzz/${name#fuzz_}.dict" ] && dict=(-dict="$here/fuzz/${name#fuzz_}.dict")
    if ! "$target" "${dict[@]}" -seed="${PAGORA_FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/" \
        "$work/$name" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz: $name FAILED"
        exit 1
    fi
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    echo "fuzz: $name ran ${seconds}s, $runs inputs, nothing found"
done
