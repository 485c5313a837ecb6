#!/bin/sh
# Runs the ASR round trip with the test virtual environment's Python (the first argument); skipped (77)
# without it. The other arguments go to asr_roundtrip.py.
python=$1
shift
[ -x "$python" ] || { echo "skipped: no test virtual environment ($python)"; exit 77; }
exec "$python" "$(dirname "$0")/asr_roundtrip.py" "$@"
