#!/usr/bin/env bash
# Runs the completion of flashupload-cli on a table of command lines and
# checks what it offers and what it must not offer.
# Usage: CompletionTest.sh COMPLETION_FILE
set -uo pipefail
source "$1"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/sub"
touch "$scratch/a.tuf" "$scratch/b.H86" "$scratch/c.mcs" "$scratch/d.bin" "$scratch/notes.txt"

failures=0
# check LINE WANTED UNWANTED: LINE is completed at its end (a trailing space
# starts a new word); WANTED and UNWANTED are space-separated lists.
check()
{
    local line=$1 wanted=$2 unwanted=$3 item
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _flashupload_cli
    local offered=" ${COMPREPLY[*]} "
    for item in $wanted; do
        [[ $offered == *" $item "* ]] || { echo "FAIL '$line': $item not offered (offered:$offered)"; ((failures++)); }
    done
    for item in $unwanted; do
        [[ $offered != *" $item "* ]] || { echo "FAIL '$line': $item offered"; ((failures++)); }
    done
}

check "flashupload-cli " "ports convert upload factory check" "--port"
check "flashupload-cli up" "upload" "ports convert factory"
check "flashupload-cli --" "--port --ports --baud --capture --fast --log --json --conversion-image --yes --home --help --version" ""
check "flashupload-cli upload --" "--port --ports --baud --capture --fast --continuous --log --home" "--json --yes --conversion-image"
check "flashupload-cli factory --" "--conversion-image --yes --port --ports --continuous" "--baud --json"
check "flashupload-cli ports --" "--json --home" "--port --baud"
check "flashupload-cli --baud " "38400 57600" "9600"
check "flashupload-cli upload --baud=" "38400 57600" ""
check "flashupload-cli upload --baud=5" "57600" "38400"
check "flashupload-cli upload --port " "1 9" "upload"
check "flashupload-cli upload --port $scratch/" "$scratch/a.tuf $scratch/sub" ""
check "flashupload-cli upload $scratch/" "$scratch/a.tuf $scratch/b.H86 $scratch/c.mcs $scratch/d.bin $scratch/sub" "$scratch/notes.txt"
check "flashupload-cli convert $scratch/" "$scratch/b.H86 $scratch/c.mcs $scratch/d.bin $scratch/sub" "$scratch/a.tuf $scratch/notes.txt"
check "flashupload-cli convert --home $scratch/sub $scratch/" "$scratch/d.bin" "$scratch/a.tuf $scratch/notes.txt"
check "flashupload-cli --home $scratch/" "$scratch/sub" "$scratch/a.tuf"
check "flashupload-cli --port 2 upload $scratch/a" "$scratch/a.tuf" ""
check "flashupload-cli upload $scratch/a.tuf $scratch/" "" "$scratch/a.tuf"
check "flashupload-cli ports $scratch/" "" "$scratch/a.tuf"
check "flashupload-cli ch" "check" "convert"
check "flashupload-cli check --" "--port --ports --force --log --home" "--baud --capture --fast --continuous --yes --json"
check "flashupload-cli check --port " "1 9" "check"
check "flashupload-cli check $scratch/" "$scratch/a.tuf $scratch/b.H86 $scratch/d.bin $scratch/sub" "$scratch/notes.txt"
check "flashupload-cli check $scratch/a.tuf $scratch/" "" "$scratch/a.tuf"

((failures == 0)) || exit 1
echo "all completions as expected"
