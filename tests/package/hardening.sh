#!/usr/bin/env bash
# hardening-check (Debian package devscripts) on the programs of the Debian package and on those
# of a build tree: PIE, stack protector, fortified functions, RELRO, immediate binding, stack
# clash and control flow protection (cmake/KavrinoHardening.cmake, debian/rules).
#
# hardening-check finds stack clash protection by its probe loop, which the compiler emits only
# in a function whose frame passes a page; these programs have none, so it answers "unknown".
# That answer is taken only when every compilation unit of the program was compiled with
# -fstack-clash-protection (and -fcf-protection), as its debug information records: the build
# tree's programs carry it, the package's are in its -dbgsym package, found by build id.
#
# Usage: hardening.sh <package .deb> [<build folder>]
set -euo pipefail
deb=$1
build=${2:-}
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$top/root"
dbgsym=$(dirname "$deb")/$(basename "$deb" | sed 's/^kavrino_/kavrino-dbgsym_/')
[ -f "$dbgsym" ] || fail "no $dbgsym beside the package"
dpkg-deb -x "$dbgsym" "$top/root"
programs=("$top/root/usr/bin/kavrino" "$top/root/usr/bin/kavrino-batch")
[ -n "$build" ] && programs+=("$build/app/kavrino" "$build/cli/kavrino-batch")

# The debug information of a program: its own, or the separate file of its build id.
debuginfo() {
  local id
  if readelf -S "$1" | grep -q '\.debug_info'; then
    echo "$1"
    return
  fi
  id=$(readelf -n "$1" | sed -n 's/^ *Build ID: *//p')
  [ -n "$id" ] || fail "$1 has no build id"
  echo "$top/root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
}

hardening-check "${programs[@]}" | tee "$top/report" || fail "hardening-check found a protection missing"
for program in "${programs[@]}"; do
  info=$(debuginfo "$program")
  [ -f "$info" ] || fail "no debug information for $program"
  readelf --debug-dump=info "$info" 2>/dev/null | grep 'DW_AT_producer' >"$top/units" || true
  units=$(wc -l <"$top/units")
  [ "$units" -gt 0 ] || fail "$info names no compiler"
  # A package's debug information is compacted by dwz: strings that several units share, the
  # compiler's among them, are in one supplementary file under .dwz/ (compressed).
  grep -v '(alt indirect string' "$top/units" >"$top/producers" || true
  if grep -q '(alt indirect string' "$top/units"; then
    for dwz in "$top"/root/usr/lib/debug/.dwz/*/*; do
      readelf -z -p .debug_str "$dwz" | grep -E '\] +GNU C' >>"$top/producers" || true
    done
  fi
  for flag in -fstack-clash-protection -fcf-protection; do
    if grep -v -e " $flag[ =]" -e " $flag\$" "$top/producers" | grep .; then
      fail "compilation units of $program built without $flag (above)"
    fi
  done
  echo "$program: all $units compilation units built with -fstack-clash-protection and -fcf-protection"
done
# "unknown" is allowed for stack clash only, which the loop above has checked.
if grep -E ': (no|unknown)' "$top/report" | grep -v '^ Stack clash protection: unknown'; then
  fail "hardening-check could not find every protection"
fi
echo "hardening: every protection in ${#programs[@]} programs"
