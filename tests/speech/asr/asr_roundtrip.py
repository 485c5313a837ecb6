#!/usr/bin/env python3
"""ASR round trip: lumora-cli speaks each announcement with a natural voice and with an espeak-ng voice, whisper
transcribes it, and the character error rate of each voice against the text (both normalised by whisper's own
English normaliser, blanks left out) is printed as a table.

A test tool only, run from the test virtual environment (transformers, torch, soundfile). Exits 77 (skipped)
when those, ONNX Runtime or the test voice are missing; with --check, exits 1 when the natural voice's error
rate is above 10 % or clearly above the espeak-ng voice's.

Usage: asr_roundtrip.py --cli BUILD/lumora-cli --voice-folder FOLDER [--limit N] [--check] [--model NAME]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))


def sentences(limit):
    with open(os.path.join(HERE, "announcements_en.txt"), encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    if limit:
        # Spread over the whole list, so that a short run still has every kind of place.
        step = max(1, len(lines) // limit)
        lines = lines[::step][:limit]
    return lines


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (ca != cb))
    return row[len(b)]


def voice_indices(cli, env, wanted):
    out = subprocess.run([cli, "voices"], env=env, capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        index, description, _ = line.split("\t", 2)
        if description in wanted:
            found[description] = index
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--voice-folder", required=True, help="the folder holding en_US-ljspeech-medium/")
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--model", default="openai/whisper-small")
    args = parser.parse_args()

    try:
        import soundfile
        from transformers import pipeline
    except ImportError as error:
        print(f"skipped: the ASR tools are not installed ({error}); LUMORA_ASR=1 scripts/neural-runtime.sh test installs them")
        return SKIP
    if not os.path.isfile(os.path.join(args.voice_folder, "en_US-ljspeech-medium", "en_US-ljspeech-medium.onnx")):
        print("skipped: the test voice is not there (scripts/neural-runtime.sh test fetches it)")
        return SKIP

    natural, espeak = "Lumora Natural English (US) ljspeech", "Lumora English (US) Female"
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, LUMORA_HOME=home, XDG_RUNTIME_DIR=home)
        with open(os.path.join(home, "setinfo.ini"), "w", encoding="utf-8") as f:
            f.write(f"[Voices]\nModelFolder={args.voice_folder}\n")
        indices = voice_indices(args.cli, env, {natural, espeak})
        if natural not in indices:
            print("skipped: lumora-cli lists no natural voice (is ONNX Runtime installed?)")
            return SKIP
        texts = sentences(args.limit)
        started = time.time()
        sounds = {natural: [], espeak: []}
        for n, text in enumerate(texts):
            source = os.path.join(home, f"{n}.txt")
            with open(source, "w", encoding="utf-8") as f:
                f.write(text + "\n")
            for voice in (natural, espeak):
                wav = os.path.join(home, f"{n}-{indices[voice]}.wav")
                # Format 14: 16 kHz, 16 bit, mono, what whisper listens at.
                subprocess.run([args.cli, "export", "--voice", indices[voice], "--format", "14", source, wav],
                               env=env, capture_output=True, check=True)
                samples, rate = soundfile.read(wav, dtype="float32")
                sounds[voice].append({"raw": samples, "sampling_rate": rate})
        spoken = time.time() - started

        asr = pipeline("automatic-speech-recognition", model=args.model, device="cpu")
        normalise = asr.tokenizer.normalize
        references = [normalise(text).replace(" ", "") for text in texts]
        table = {}
        worst = {}
        for voice in (natural, espeak):
            heard = asr(sounds[voice], batch_size=8, generate_kwargs={"language": "en", "task": "transcribe"})
            errors = total = 0
            cases = []
            for text, reference, result in zip(texts, references, heard):
                hypothesis = normalise(result["text"]).replace(" ", "")
                distance = edit_distance(reference, hypothesis)
                errors += distance
                total += len(reference)
                cases.append((distance / max(1, len(reference)), text, result["text"].strip()))
            table[voice] = errors / max(1, total)
            worst[voice] = sorted(cases, reverse=True)[:3]
    listened = time.time() - started - spoken

    print(f"ASR round trip with {args.model}: {len(texts)} English announcements "
          f"(speech made in {spoken:.0f} s, transcribed in {listened:.0f} s)")
    print(f"{'voice':40} {'CER':>7}")
    for voice, cer in table.items():
        print(f"{voice:40} {100 * cer:6.1f}%")
    for voice in table:
        print(f"worst for {voice}:")
        for rate, text, heard in worst[voice]:
            print(f"  {100 * rate:5.1f}%  {text}  ->  {heard}")
    # A few sentences vary from run to run (the model's noise, whisper's guesses), so the short check asks what
    # a broken voice (wrong ids, garbled sound, silence) cannot give: an error rate below 10 % and not clearly
    # above espeak-ng's.
    if args.check and (table[natural] > 0.10 or table[natural] > 1.5 * table[espeak] + 0.01):
        print("FAILED: the natural voice is not understood as well as it must be")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
