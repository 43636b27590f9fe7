#!/usr/bin/env bash
# Fails when an option that PROGRAM --help names is missing from its manual
# page, so a page written by hand cannot fall behind the program.
# Usage: CheckManPageCoversHelp.sh PAGE PROGRAM
set -uo pipefail
page=$1
program=$2
help=$("$program" --help) || { echo "$program --help failed"; exit 1; }
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l -E UTF-8 "$page" 2>/dev/null)
missing=0
for option in $(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
    if ! grep -qE -- "$option([^a-z0-9-]|$)" <<<"$text"; then
        echo "$page: $option of $program --help is not in the page"
        missing=1
    fi
done
((missing == 0)) && echo "$page: every option of $program --help is in it"
exit $missing
