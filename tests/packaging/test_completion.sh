#!/usr/bin/env bash
# The bash completion of lumora-cli against the program itself: the commands and every option of every
# command's usage line in --help are offered, and voice numbers and draft ids come from the data folder.
# Usage: test_completion.sh COMPLETION_FILE BUILD_DIR
set -euo pipefail
completion=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/lumora-completion-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LUMORA_HOME="$work/home" PATH="$build:$PATH"
mkdir -p "$LUMORA_HOME"
# shellcheck source=/dev/null
source "$completion"
failures=0
passes=0

# Completes the words (the last one is the word being typed) and prints the candidates, one a line.
complete_words() {
    COMP_WORDS=(lumora-cli "$@")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _lumora_cli lumora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}

expect() { # name, candidates, wanted...
    local name=$1 got=$2
    shift 2
    local want missing=()
    for want in "$@"; do
        grep -qxF -- "$want" <<<"$got" || missing+=("$want")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        passes=$((passes + 1))
    else
        echo "FAIL $name: missing ${missing[*]}; got: $(echo $got)"
        failures=$((failures + 1))
    fi
}

commands=$(lumora-cli --help | sed -n 's/^ *lumora-cli \([a-z][a-z-]*\).*/\1/p' | sort -u)
[ -n "$commands" ] || { echo "FAIL: no commands in lumora-cli --help"; exit 1; }
expect "commands" "$(complete_words '')" $commands
expect "a command's start" "$(complete_words 'pl')" plan

# Every option of every usage line, for its command.
while read -r command sub rest; do
    [ -n "$command" ] || continue
    options=$(printf '%s %s\n' "$sub" "$rest" | grep -o -- '--[a-z][a-z-]*' | sort -u || true)
    [ -n "$options" ] || continue
    if [ "$command" = drafts ] || [ "$command" = schedule ]; then
        expect "$command $sub options" "$(complete_words "$command" "$sub" --)" $options
    else
        expect "$command options" "$(complete_words "$command" --)" $options
    fi
done < <(lumora-cli --help | sed -n 's/^ *lumora-cli \([a-z].*\)$/\1/p')

drafts=$(lumora-cli --help | sed -n 's/^ *lumora-cli drafts \([a-z]*\).*/\1/p' | sort -u)
expect "drafts commands" "$(complete_words drafts '')" $drafts
for group in schedule remote; do
    subs=$(lumora-cli --help | sed -n "s/^ *lumora-cli $group \([a-z]*\).*/\1/p" | sort -u)
    [ -n "$subs" ] || { echo "FAIL: no $group commands in lumora-cli --help"; exit 1; }
    expect "$group commands" "$(complete_words "$group" '')" $subs
done

voices=$(lumora-cli voices | cut -f1)
[ -n "$voices" ] || { echo "FAIL: lumora-cli voices lists nothing"; exit 1; }
expect "voice numbers" "$(complete_words plan --voice '')" $voices
ids=$(lumora-cli drafts list | cut -f1)
[ -n "$ids" ] || { echo "FAIL: lumora-cli drafts list lists nothing"; exit 1; }
expect "draft ids" "$(complete_words drafts show '')" $ids
expect "formats" "$(complete_words export --format '')" 0 17 35

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
