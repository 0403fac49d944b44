#!/usr/bin/env bash
# Runs Debian's own checkers on the source package and the binary package: lintian must report
# no error and no warning in either (information is shown, not judged; what is overridden is in
# debian/kavrino.lintian-overrides and debian/source/lintian-overrides, each with its reason);
# the AppStream metainfo must validate, also against the desktop entry beside it (appstreamcli
# validate-tree, offline); the desktop entry must validate (desktop-file-validate).
#
# The checkers come from Debian's lintian, appstream and desktop-file-utils packages, which
# scripts/test installs. Where they are missing the test says so and is skipped (status 77).
#
# Usage: lint.sh <package .deb> <source package .dsc> <application id>
set -euo pipefail
deb=$1
dsc=$2
id=$3
missing=()
for tool in lintian appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: ${missing[*]} not installed (Debian packages lintian, appstream, desktop-file-utils)"
  exit 77
fi

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== lintian $dsc $deb"
# --fail-on judges errors and warnings only; the information tags are shown for the reader.
# (--show-overrides would count the overridden errors as failures too.)
lintian --fail-on error,warning --display-info "$dsc" "$deb" || fail "lintian reported an error or a warning"

mkdir "$top/root"
dpkg-deb -x "$deb" "$top/root"
echo "== appstreamcli validate"
appstreamcli validate --no-net --explain "$top/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not validate"
appstreamcli validate-tree --no-net "$top/root" || fail "the installed tree does not validate"
echo "== desktop-file-validate"
desktop-file-validate "$top/root/usr/share/applications/$id.desktop" || fail "the desktop entry does not validate"
echo "package: lintian, appstreamcli and desktop-file-validate accept it"
