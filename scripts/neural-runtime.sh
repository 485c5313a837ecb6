#!/usr/bin/env bash
# Installs ONNX Runtime, the runtime of the natural voices, into the virtual environment build/venv (or
# LUMORA_VENV), where Lumora looks for its library; only when it is missing, so that a second run costs
# nothing. With "test", also the hub client (in build/test-venv) and the smallest English Piper voice the tests run the real
# runtime with, into build/test-models (the download is kept in the hub client's own cache).
# With LUMORA_ASR=1 and "test", also whisper's tools (transformers, torch, soundfile: about 6 GB) into
# build/test-venv, for the ASR round trip of the natural voice (tests/speech/asr).
# Usage: scripts/neural-runtime.sh run|test
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
venv=${LUMORA_VENV:-$top/build/venv}
ort_version=1.32.0

if [ ! -x "$venv/bin/python3" ]; then
    mkdir -p "$(dirname "$venv")"
    python3 -m venv "$venv"
fi
if ! compgen -G "$venv/lib/python3*/site-packages/onnxruntime/capi/libonnxruntime.so*" >/dev/null; then
    echo "Installing ONNX Runtime $ort_version into $venv"
    # Only its shared library is used (through its C interface), so its Python dependencies stay out.
    "$venv/bin/pip" install -q --no-deps "onnxruntime==$ort_version"
fi

if [ "${1:-run}" = test ]; then
    models=${LUMORA_TEST_MODELS:-$top/build/test-models}
    voice=en_US-ljspeech-medium
    # The test tools live in a virtual environment of their own, beside the runtime's.
    tools=${LUMORA_TEST_VENV:-$top/build/test-venv}
    [ -x "$tools/bin/python3" ] || python3 -m venv "$tools"
    if [ ! -f "$models/$voice/$voice.onnx" ] || [ ! -f "$models/$voice/$voice.onnx.json" ]; then
        "$tools/bin/python3" -c 'import huggingface_hub' 2>/dev/null || "$tools/bin/pip" install -q huggingface_hub
        echo "Fetching the test voice $voice from the model hub"
        mkdir -p "$models/$voice"
        for file in "$voice.onnx" "$voice.onnx.json"; do
            path=$("$tools/bin/python3" -c 'import sys; from huggingface_hub import hf_hub_download as get
print(get("rhasspy/piper-voices", "en/en_US/ljspeech/medium/" + sys.argv[1]))' "$file")
            ln -sf "$path" "$models/$voice/$file"
        done
    fi
    if [ "${LUMORA_ASR:-0}" = 1 ] && ! "$tools/bin/python3" -c 'import transformers, torch, soundfile' 2>/dev/null; then
        echo "Installing the ASR tools into $tools"
        "$tools/bin/pip" install -q torch transformers soundfile
    fi
fi
