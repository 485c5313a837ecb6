#!/usr/bin/env bash
# Installs the Debian 12 packages Lumora needs, and only when one is missing, so that a second run
# costs nothing; then the natural voices' runtime (ONNX Runtime from PyPI) into a virtual environment in
# build/venv (scripts/neural-runtime.sh). Usage: scripts/deps.sh run|test
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# The lists are in scripts/packages/, one package a line (the Debian package takes its relations from them).
lists=$(cd "$(dirname "$0")/packages" && pwd)
read_list() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$lists/$1.txt"
}

want=($(read_list build) $(read_list run))
if [ "${1:-run}" = test ]; then
    want+=($(read_list test))
fi

missing=()
for p in "${want[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing Debian packages: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The natural voices are optional: without PyPI Lumora still builds and runs with espeak-ng alone.
"$top/scripts/neural-runtime.sh" "${1:-run}" || echo "deps.sh: the natural voices' runtime was not installed" >&2
