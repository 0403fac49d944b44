#!/usr/bin/env bash
# kavrino-batch's Japanese catalogue translates every message the program marks, and the check
# that the build runs (cli/po/catalogues.cmake) fails when one lacks its translation, is fuzzy,
# or has a format that does not match its message.
#
# Usage: catalogues_test.sh <cmake> <source folder> <sources separated by commas>
set -euo pipefail
cmake=$1
source=$2
sources=${3//,/;}
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

check() {  # check <po folder>: the build's check, on the sources
  "$cmake" "-DSOURCES=$sources" "-DPO_DIR=$1" "-DPOT=$top/kavrino-batch.pot" -P "$source/cli/po/catalogues.cmake"
}

check "$source/cli/po" || fail "the Japanese catalogue does not translate every message (above)"

# The same catalogue with one translation taken out, one marked fuzzy, or one whose format has lost
# an argument: each must fail the check.
broken() {
  mkdir -p "$top/$1"
  awk -v what="$1" '
    !done && what == "untranslated" && /^msgid "--out needs a folder"$/ { print; getline; print "msgstr \"\""; done = 1; next }
    !done && what == "fuzzy" && /^msgid "--out needs a folder"$/ { print "#, fuzzy"; print; done = 1; next }
    !done && what == "format" && /^msgstr "--quality には 1～100 を指定してください: %s"$/ {
      print "msgstr \"--quality には 1～100 を指定してください\""; done = 1; next }
    { print }
    END { if (!done) exit 1 }' "$source/cli/po/ja.po" >"$top/$1/ja.po" || fail "no message to break for $1"
}
for what in untranslated fuzzy format; do
  broken "$what"
  if check "$top/$what" >"$top/$what.log" 2>&1; then fail "a catalogue with a $what message passes the check"; fi
  echo "refused, as it should be: the $what message"
done
echo "every message has its Japanese translation"
