#!/usr/bin/env bash
# Checks what the Debian package holds: both programs in /usr/bin, the desktop entry and the
# metainfo named after the application id, every hicolor size at its own size, the copyright
# file (the licence of LICENSE) and the changelog, the manual pages compressed (the English ones
# and the Japanese ones under man/ja), kavrino-batch's message catalogues, the version of the
# CMake project, the homepage of the metainfo, and dependencies on the Qt 6 and libjpeg-turbo
# runtime packages under their Debian names. (lint.sh runs Debian's own checkers on it;
# scripts/package-check runs both.)
#
# Usage: contents.sh <package .deb> <project version> <application id> <source folder>
set -euo pipefail
deb=$1
version=$2
id=$3
source=$4
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$deb" in */kavrino_"$version"_*.deb) ;; *) fail "$deb is not named kavrino_${version}_<arch>.deb" ;; esac
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb" | tee "$top/contents"

[ "$(dpkg-deb -f "$deb" Package)" = kavrino ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libjpeg62-turbo; do
  grep -qE "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends has no $need: $depends"
done

has() { grep -qE " \./$1\$" "$top/contents" || fail "the package has no /$1"; }
has usr/bin/kavrino
has usr/bin/kavrino-batch
has usr/share/applications/$id.desktop
has usr/share/metainfo/$id.metainfo.xml
has usr/share/doc/kavrino/copyright
has usr/share/doc/kavrino/changelog.gz
has usr/share/man/man1/kavrino.1.gz
has usr/share/man/man1/kavrino-batch.1.gz
# kavrino-batch's message catalogues, where gettext looks for them under /usr.
has usr/share/locale/ja/LC_MESSAGES/kavrino-batch.mo
has usr/share/locale/en/LC_MESSAGES/kavrino-batch.mo
has usr/share/man/ja/man1/kavrino.1.gz
has usr/share/man/ja/man1/kavrino-batch.1.gz
# Only files under /usr (and the root folder itself): nothing for /etc, /opt or /usr/local.
if grep -vE ' \./(usr/.*)?$' "$top/contents" | grep .; then fail "files outside /usr (above)"; fi

mkdir "$top/root"
dpkg-deb -x "$deb" "$top/root"
for size in 16 22 24 32 48 64 128 256; do
  icon=$top/root/usr/share/icons/hicolor/${size}x${size}/apps/kavrino.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  file "$icon" | grep -q "PNG image data, $size x $size," || fail "$(file "$icon")"
done
desktop=$top/root/usr/share/applications/$id.desktop
grep -qx 'Icon=kavrino' "$desktop" || fail "the desktop entry names another icon"
grep -qx 'Exec=kavrino' "$desktop" || fail "the desktop entry starts another program"
grep -qF "<id>$id</id>" "$top/root/usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo has another id"
grep -qF "<release version=\"$version\"" "$top/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo names no release $version"
# The newest changelog entry is this version; the licence is the top folder's.
zcat "$top/root/usr/share/doc/kavrino/changelog.gz" | head -1 | grep -q "^kavrino ($version) " ||
  fail "the changelog's newest entry is not $version"
grep -qx 'License: Expat' "$top/root/usr/share/doc/kavrino/copyright" || fail "the copyright file names no licence"
# The licence paragraph of debian/copyright is LICENSE's permission notice, line for line.
diff <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") \
  <(sed -n '/^ Permission is hereby granted/,$p' "$top/root/usr/share/doc/kavrino/copyright" | sed 's/^ //; s/^\.$//') ||
  fail "the copyright file's licence is not LICENSE's"
homepage=$(dpkg-deb -f "$deb" Homepage)
grep -qF "<url type=\"homepage\">$homepage</url>" "$top/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's homepage is not the package's, $homepage"
for page in man1/kavrino man1/kavrino-batch ja/man1/kavrino ja/man1/kavrino-batch; do
  LC_ALL=C.UTF-8 man -l "$top/root/usr/share/man/$page.1.gz" 2>/dev/null | grep -q "Kavrino $version" ||
    fail "$page.1.gz does not read as a manual page of $version"
done
echo "package: kavrino $version with its programs, desktop entry, icons and dependencies"
