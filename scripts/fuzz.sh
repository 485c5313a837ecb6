#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) in build-fuzz/ and runs each one.
# Usage: scripts/fuzz.sh [--runs N | --time SECONDS] [--jobs N] [--target NAME]... [--workers N] [--out DIR] [--build-only]
#   --runs N      executions per target (default 20000, the short run of scripts/test)
#   --time S      run each target S seconds instead
#   --jobs N      build with N compilers and run N targets side by side (default: min(cores, 4))
#   --target NAME only this target (repeatable)
#   --workers N   N processes per target on one corpus, the executions split between them (default 1)
#   --out DIR     build, corpus and findings in DIR (default build-fuzz), so that a long run in one folder
#                 goes on while the targets are rebuilt in another
# Each library source is compiled once per run into build-fuzz/obj/ (through ccache when it is installed)
# and each target links the objects it needs. Prints each target's executions, seconds, coverage
# (cov: edges, ft: features) and findings; a finding is kept in build-fuzz/findings/TARGET/ and makes the
# script fail. The corpus grows in build-fuzz/corpus/TARGET/ from the seeds in tests/fuzz/seeds/TARGET/.
# Without clang it says so and does nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
limit=(-runs=20000)
build_jobs=$(nproc)
(( build_jobs > 4 )) && build_jobs=4
run_jobs=$build_jobs
only=()
workers=1
build_only=0
out="$top/build-fuzz"
while (( $# )); do
    case "$1" in
        --runs) limit=(-runs="$2"); shift 2 ;;
        --time) limit=(-max_total_time="$2"); shift 2 ;;
        --jobs) run_jobs=$2; build_jobs=$2; shift 2 ;;
        --target) only+=("$2"); shift 2 ;;
        --workers) workers=$2; shift 2 ;;
        --build-only) build_only=1; shift ;;
        --out) out=$(realpath -m "$2"); shift 2 ;;
        --help|-h) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "usage: $0 [--runs N | --time SECONDS] [--jobs N] [--target NAME]... [--workers N] [--out DIR] [--build-only]" >&2; exit 2 ;;
    esac
done
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not installed (scripts/deps.sh test installs it); fuzzers not run"
    exit 0
fi

# Each target: its source, the library sources it needs (logic without widgets only) and the longest
# input worth trying (its inputs need no more to reach every branch: a reading window is 500 bytes).
declare -A sources=(
    [fuzz_find]="src/editor/find.cpp src/common/text.cpp src/common/nativepath.cpp src/common/prompter.cpp"
    [fuzz_text]="src/common/text.cpp src/common/nativepath.cpp"
    [fuzz_settings]="src/settings/settingsfile.cpp src/settings/settingkeys.cpp src/common/text.cpp src/common/nativepath.cpp src/common/folders.cpp"
    [fuzz_reading]="src/reading/marks.cpp src/reading/pausedata.cpp src/common/text.cpp src/common/nativepath.cpp
                    src/settings/settingsfile.cpp src/settings/settingkeys.cpp src/common/folders.cpp
                    src/voices/readingroles.cpp src/voices/voicecatalogue.cpp src/common/languagetag.cpp src/common/logging.cpp"
    [fuzz_docx]="src/editor/documentimport.cpp src/common/text.cpp src/common/nativepath.cpp"
    [fuzz_doc]="src/editor/documentimport.cpp src/common/text.cpp src/common/nativepath.cpp"
)
declare -A max_len=(
    [fuzz_find]=512 [fuzz_text]=1024 [fuzz_settings]=1024 [fuzz_reading]=800 [fuzz_docx]=2048 [fuzz_doc]=512
)
targets=("${only[@]}")
if (( ${#targets[@]} == 0 )); then
    targets=(fuzz_find fuzz_text fuzz_settings fuzz_reading fuzz_docx fuzz_doc)
fi
for target in "${targets[@]}"; do
    [[ -n "${sources[$target]:-}" ]] || { echo "fuzz: no target $target" >&2; exit 2; }
done

mkdir -p "$out/obj"
cxx=(clang++)
command -v ccache >/dev/null 2>&1 && cxx=(ccache clang++)
# The library code is optimised and instrumented for coverage; only the targets' link adds the fuzzer's main.
flags=(-std=c++20 -O2 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fPIC
       -DQT_NO_CAST_FROM_ASCII -I"$top/src" -I"$top/tests"
       $(pkg-config --cflags Qt6Core Qt6Sql libzip pugixml))
libs=($(pkg-config --libs Qt6Core Qt6Sql libzip pugixml))

compile() { # source object
    mkdir -p "$(dirname "$2")"
    "${cxx[@]}" "${flags[@]}" -c "$1" -o "$2"
}

# Every source once, however many targets use it.
declare -A needed=()
for target in "${targets[@]}"; do
    needed["tests/fuzz/$target.cpp"]=1
    for f in ${sources[$target]}; do needed[$f]=1; done
done
start=$SECONDS
pids=()
failed=0
for f in "${!needed[@]}"; do
    while (( $(jobs -rp | wc -l) >= build_jobs )); do sleep 0.1; done
    compile "$top/$f" "$out/obj/${f%.cpp}.o" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
(( failed == 0 )) || { echo "fuzz: compilation failed" >&2; exit 1; }
for target in "${targets[@]}"; do
    objs=("$out/obj/tests/fuzz/$target.o")
    for f in ${sources[$target]}; do objs+=("$out/obj/${f%.cpp}.o"); done
    clang++ -fsanitize=fuzzer,address,undefined "${objs[@]}" "${libs[@]}" -o "$out/$target"
done
echo "fuzz: built ${#targets[@]} targets from ${#needed[@]} sources in $(( SECONDS - start )) s"
(( build_only )) && exit 0

run_one() { # target
    local target=$1 corpus="$out/corpus/$1" findings="$out/findings/$1" result=ok
    # A finding is that of this run: the input that caused an earlier one is a seed or a unit test by now.
    rm -rf "$findings"
    mkdir -p "$corpus" "$findings"
    cp -n "$top/tests/fuzz/seeds/$target/"* "$corpus/" 2>/dev/null || true
    local t0=$SECONDS k each=("${limit[@]}") wpids=() failed=0
    # Workers share the corpus (each reloads what the others add) and split the executions.
    [[ ${limit[0]} == -runs=* ]] && each=(-runs=$(( (${limit[0]#-runs=} + workers - 1) / workers )))
    for (( k = 0; k < workers; ++k )); do
        ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 "$out/$target" "${each[@]}" \
            -max_len="${max_len[$target]}" -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" \
            "$corpus" >"$out/$target.$k.log" 2>&1 &
        wpids+=($!)
    done
    for k in "${wpids[@]}"; do wait "$k" || failed=1; done
    local runs=0 cov=0 ft=0 n log
    for (( k = 0; k < workers; ++k )); do
        log="$out/$target.$k.log"
        n=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' || true)
        [[ -n "$n" ]] || n=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
        runs=$(( runs + ${n:-0} ))
        n=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
        (( ${n:-0} > cov )) && cov=$n
        n=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
        (( ${n:-0} > ft )) && ft=$n
    done
    local found
    found=$(find "$findings" -type f | wc -l)
    # A worker that failed without leaving an input behind was stopped (a signal) or could not start.
    if (( found > 0 )); then result=FINDING; elif (( failed )); then result=FAILED; fi
    printf 'fuzz: %-14s %10s executions %6s s  cov %5s  ft %6s  corpus %5s  %s findings (%s)\n' "$target" \
        "$runs" "$(( SECONDS - t0 ))" "$cov" "$ft" "$(ls "$corpus" | wc -l)" "$found" "$result"
    [[ $result == ok ]]
}

status=0
pids=()
for target in "${targets[@]}"; do
    while (( $(jobs -rp | wc -l) >= run_jobs )); do sleep 1; done
    run_one "$target" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
