#!/usr/bin/env bash
# The style check of a change: clang-format (.clang-format) on the lines the change touches and clang-tidy
# (.clang-tidy) on the .cpp files it touches, under src/ and tests/. The change is the work since BASE:
# LUMORA_LINT_BASE when set, else where the branch left main, else the last commit; uncommitted edits
# count too. The tree as a whole is not reformatted. Needs build/compile_commands.json (scripts/build.sh).
# Exits 1 when a line is not formatted or a check fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${1:-$top/build}

if ! git rev-parse --git-dir >/dev/null 2>&1; then
    echo "lint: not a git checkout, nothing to compare" >&2
    exit 0
fi
base=${LUMORA_LINT_BASE:-}
if [ -z "$base" ]; then
    base=$(git merge-base HEAD main 2>/dev/null || true)
    if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
        base=$(git rev-parse --verify -q HEAD~1 || git rev-parse HEAD)
    fi
fi
mapfile -t changed < <(git diff --name-only --diff-filter=ACMR "$base" -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')
if [ ${#changed[@]} -eq 0 ]; then
    echo "lint: no C++ file changed since $(git rev-parse --short "$base")"
    exit 0
fi
status=0

# The changed lines only: git clang-format prints a diff of what it would change.
format=$(git clang-format --diff "$base" -- "${changed[@]}" 2>&1 || true)
if printf '%s\n' "$format" | grep -q '^diff --git'; then
    printf '%s\n' "$format"
    echo "lint: lines not formatted as .clang-format says (git clang-format $base fixes them)" >&2
    status=1
fi

# clang-tidy reads the compile commands of the gcc build without its precompiled header, which clang
# cannot load; every header the file needs is then included as written.
if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: no $build/compile_commands.json; build first" >&2
    exit 1
fi
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
sed -e 's# -include [^ ]*cmake_pch.hxx##g' -e 's# -Winvalid-pch##g' "$build/compile_commands.json" \
    > "$commands/compile_commands.json"
sources=()
for f in "${changed[@]}"; do
    # Only the files the build compiles (a test of a build without the windows is not in it).
    if [[ $f == *.cpp ]] && grep -q "\"file\": \"$top/$f\"" "$commands/compile_commands.json"; then
        sources+=("$f")
    fi
done
if [ ${#sources[@]} -gt 0 ]; then
    printf '%s\n' "${sources[@]}" |
        xargs -P "${LUMORA_JOBS:-$(nproc)}" -n 1 clang-tidy -p "$commands" --quiet 2>/dev/null >"$commands/tidy.log" || status=1
    if grep -E 'warning:|error:' "$commands/tidy.log"; then
        status=1
    fi
fi
[ $status -eq 0 ] && echo "lint: ${#changed[@]} changed files formatted and checked since $(git rev-parse --short "$base")"
exit $status
