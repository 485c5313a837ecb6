#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) in build-fuzz/ and runs each one.
# Usage: scripts/fuzz.sh [--runs N | --time SECONDS]   (default: --runs 20000, the short run of scripts/test)
# Prints each target's executions and findings; a finding is kept in build-fuzz/findings/TARGET/ and makes
# the script fail. Without clang it says so and does nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
limit=(-runs=20000)
case "${1:-}" in
    --runs) limit=(-runs="$2") ;;
    --time) limit=(-max_total_time="$2") ;;
    "") ;;
    *) echo "usage: $0 [--runs N | --time SECONDS]" >&2; exit 2 ;;
esac
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not installed (scripts/deps.sh test installs it); fuzzers not run"
    exit 0
fi
out="$top/build-fuzz"
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC
       -DQT_NO_CAST_FROM_ASCII -I"$top/src" $(pkg-config --cflags Qt6Core))
libs=($(pkg-config --libs Qt6Core))

# Each target: its source and the library sources it needs (logic without widgets only).
declare -A sources=(
    [fuzz_find]="tests/fuzz/fuzz_find.cpp src/editor/find.cpp src/common/text.cpp src/common/prompter.cpp"
    [fuzz_text]="tests/fuzz/fuzz_text.cpp src/common/text.cpp"
)
status=0
for target in "${!sources[@]}"; do
    files=()
    for f in ${sources[$target]}; do files+=("$top/$f"); done
    clang++ "${flags[@]}" "${files[@]}" "${libs[@]}" -o "$out/$target"
    corpus="$out/corpus/$target"
    findings="$out/findings/$target"
    mkdir -p "$corpus" "$findings"
    cp -n "$top/tests/fuzz/seeds/$target/"* "$corpus/" 2>/dev/null || true
    log="$out/$target.log"
    if ASAN_OPTIONS=detect_leaks=0 "$out/$target" "${limit[@]}" -max_len=4096 -artifact_prefix="$findings/" \
        "$corpus" >"$log" 2>&1; then
        result=ok
    else
        result=FINDING
        status=1
    fi
    runs=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' || echo 0)
    echo "fuzz: $target: $runs executions, $(ls "$findings" | wc -l) findings ($result)"
done
exit $status
