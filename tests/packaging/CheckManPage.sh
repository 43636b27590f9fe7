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
for word in NAME SYNOPSIS DESCRIPTION "$@"; do
    if ! grep -qF -- "$word" <<<"$text"; then
        echo "$page: no '$word' in the page"
        exit 1
    fi
done
echo "$page: no warnings"
