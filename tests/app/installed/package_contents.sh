#!/usr/bin/env bash
# Builds the Debian package from the build tree into a temporary folder and checks what it
# holds: both programs in /usr/bin, the desktop entry, every hicolor size at its own size, the
# version of the CMake project, and dependencies on the Qt 6 and libjpeg-turbo runtime
# packages under their Debian names.
#
# Usage: package_contents.sh <build folder> <project version>
set -euo pipefail
build=$1
version=$2
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$top" >"$top/cpack.log" 2>&1) || { cat "$top/cpack.log"; fail "cpack failed"; }
deb=$(ls "$top"/kavrino_"$version"_*.deb) || fail "no kavrino_${version}_<arch>.deb"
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
has usr/share/applications/kavrino.desktop
# Only files under /usr: nothing for /etc, /opt or /usr/local.
if grep -vE ' \./usr/' "$top/contents" | grep -q .; then fail "files outside /usr"; fi

mkdir "$top/root"
dpkg-deb -x "$deb" "$top/root"
for size in 16 22 24 32 48 64 128 256; do
  icon=$top/root/usr/share/icons/hicolor/${size}x${size}/apps/kavrino.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  file "$icon" | grep -q "PNG image data, $size x $size," || fail "$(file "$icon")"
done
grep -qx 'Icon=kavrino' "$top/root/usr/share/applications/kavrino.desktop" || fail "the desktop entry names another icon"
grep -qx 'Exec=kavrino' "$top/root/usr/share/applications/kavrino.desktop" || fail "the desktop entry starts another program"
echo "package: kavrino $version with its programs, desktop entry, icons and dependencies"
