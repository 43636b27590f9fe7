#!/usr/bin/env bash
# Fails when man or groff warns about a manual page, or when the page lacks
# the sections or words it must have.
# Usage: CheckManPage.sh PAGE [WORD...]
set -uo pipefail
page=$1
shift
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings -E UTF-8 "$page" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
    echo "$page: $warnings"
    exit 1
fi
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l -E UTF-8 "$page" 2>/dev/null)
# A line that ends in a piece of a word and a hyphen the page does not have,
# at any width a terminal might have.
wide=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l -E UTF-8 "$page" 2>/dev/null)
for width in 50 60 72 80 100 120; do
    # groff breaks with U+2010 HYPHEN.
    narrow=$(LC_ALL=C.UTF-8 MANWIDTH=$width man -l -E UTF-8 "$page" 2>/dev/null | sed 's/\xe2\x80\x90$/-/')
    while IFS=$'\t' read -r piece rest; do
        if ! grep -qF -- "$piece-$rest" <<<"$wide"; then
            echo "$page: '$piece-' '$rest' hyphenated across lines at width $width"
            exit 1
        fi
    done < <(awk '{ if (held != "") { print held "\t" $1; held = "" } }
                  /[[:alnum:]]-$/ { held = $NF; sub(/-$/, "", held) }' <<<"$narrow")
done
for word in NAME SYNOPSIS DESCRIPTION "$@"; do
    if ! grep -qF -- "$word" <<<"$text"; then
        echo "$page: no '$word' in the page"
        exit 1
    fi
done
echo "$page: no warnings"
