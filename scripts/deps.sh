#!/usr/bin/env bash
# Installs the Debian 12 packages Lumora needs, and only when one is missing, so that a second run
# costs nothing; then the natural voices' runtime (ONNX Runtime from PyPI) into a virtual environment in
# build/venv (scripts/neural-runtime.sh). Usage: scripts/deps.sh run|test
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

build_pkgs=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libespeak-ng-dev espeak-ng-data espeak-ng libspeechd-dev
    libpulse-dev libmpg123-dev libsndfile1-dev libsoxr-dev libmp3lame-dev
    libopencc-dev opencc libzip-dev libpugixml-dev libicu-dev
    libxcb1-dev libxcb-keysyms1-dev libxkbcommon-dev libgl-dev
)
run_pkgs=(
    qt6-qpa-plugins qt6-translations-l10n libqt6svg6 catdoc fonts-wqy-microhei pulseaudio-utils
    python3-venv
)
test_pkgs=(
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
    xvfb xauth xdotool x11-utils openbox trayer pulseaudio pulseaudio-utils dbus dbus-x11 sox lame
    speech-dispatcher speech-dispatcher-espeak-ng
)

want=("${build_pkgs[@]}" "${run_pkgs[@]}")
if [ "${1:-run}" = test ]; then
    want+=("${test_pkgs[@]}")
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
