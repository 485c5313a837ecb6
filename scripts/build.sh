#!/usr/bin/env bash
# Configures and builds Lumora. Usage: scripts/build.sh BUILD_DIR [cmake options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$dir/Makefile" ]; then
    generator=(-G Ninja)
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
    # ccache caches a file built with a precompiled header only with these two sloppinesses.
    launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache")
fi
# Configure output is quiet; its warnings and errors (on standard error) stay visible.
cmake -S "$top" -B "$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
# LUMORA_JOBS caps the compile jobs on a shared machine (default: one per core).
cmake --build "$dir" --parallel "${LUMORA_JOBS:-$(nproc)}"
