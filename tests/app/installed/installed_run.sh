#!/usr/bin/env bash
# Installs Kavrino into a prefix that the user running it cannot write, then, as that user,
# runs the installed window twice through a Create run with automatic numbering: the outputs
# are written, the settings land in the user's ~/.config/kavrino/, nothing beside the
# executable, and the second run continues the prefix and the numbers the first one stored.
#
# As root (tests and CI) the runs are made as the unprivileged uid 65534 (setpriv); as anyone
# else, as that user with the prefix made read-only.
#
# Usage: installed_run.sh <build folder> <window driver library>
set -euo pipefail
build=$1
driver_built=$2
user=65534

top=$(mktemp -d)
chmod 755 "$top"
cleanup() { chmod -R u+w "$top" 2>/dev/null || true; rm -rf "$top"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$top/prefix
cmake --install "$build" --prefix "$prefix" >"$top/install.log"
[ -x "$prefix/bin/kavrino" ] || fail "kavrino was not installed"
driver=$top/driver.so
cp "$driver_built" "$driver"
chmod 644 "$driver"

home=$top/home
mkdir -p "$home/src" "$home/out"
for size in "64 48" "40 70" "33 21"; do
  set -- $size
  { printf 'P6\n%d %d\n255\n' "$1" "$2"; head -c $(($1 * $2 * 3)) /dev/zero | tr '\0' '\200'; } |
    cjpeg -quality 90 >"$home/src/photo${1}x${2}.jpg"
done
sources=$home/src/photo64x48.jpg:$home/src/photo40x70.jpg:$home/src/photo33x21.jpg

if [ "$(id -u)" = 0 ]; then
  chown -R "$user:$user" "$home"
  as_user=(setpriv "--reuid=$user" "--regid=$user" --clear-groups)
  run_uid=$user
else
  chmod -R a-w "$prefix"
  as_user=()
  run_uid=$(id -u)
fi

# The sanitizer build's runtime has to come before the driver in the preload list.
preload=$driver
if asan=$(ldd "$prefix/bin/kavrino" | awk '/libasan/ {print $3}') && [ -n "$asan" ]; then
  preload="$asan $driver"
fi

run() {  # run <report> [prefix to type]
  local report=$1
  local settings=(env -i "HOME=$home" "PATH=/usr/bin:/bin" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
    "LD_PRELOAD=$preload" "KAVRINO_DRIVE_SOURCES=$sources" "KAVRINO_DRIVE_FOLDER=$home/out/"
    "KAVRINO_DRIVE_REPORT=$report")
  [ $# -gt 1 ] && settings+=("KAVRINO_DRIVE_PREFIX=$2")
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && settings+=("$name=${!name}")
  done
  timeout 120 "${as_user[@]}" "${settings[@]}" "$prefix/bin/kavrino" || fail "kavrino ended with status $?"
  echo "== $report"
  cat "$report"
}

expect_line() {  # expect_line <file> <exact line>
  grep -qxF -- "$2" "$1" || fail "$1 has no line '$2'"
}

expect_outputs() {  # expect_outputs <first> <last>: trip<n>.jpg, 800x600, for each n
  for n in $(seq "$1" "$2"); do
    local out=$home/out/trip$n.jpg
    [ -f "$out" ] || fail "$out was not written"
    [ "$(djpeg -dct float "$out" | head -c 15 | sed -n 2p)" = "800 600" ] || fail "$out is not 800x600"
  done
}

settings=$home/.config/kavrino/kavrino.ini

run "$home/report1" trip
expect_line "$home/report1" "prefix-at-start="
expect_line "$home/report1" "number-at-start=1"
expect_line "$home/report1" "listed=3"
expect_line "$home/report1" "message=800*600ピクセルで保存しました"
expect_line "$home/report1" "next-number-after=4"
expect_line "$home/report1" "listed-after=0"
grep -q '^error=' "$home/report1" && fail "the first run showed an error"
expect_outputs 1 3
[ -f "$settings" ] || fail "no settings file in the user's configuration folder"
expect_line "$settings" "UpFile=trip"
expect_line "$settings" "NawNo=4"
[ "$(stat -c '%u %a' "$home/.config/kavrino")" = "$run_uid 700" ] ||
  fail "the configuration folder is not the user's own with mode 700"
[ -z "$(find "$prefix" -name '*.ini')" ] || fail "a settings file was written into the prefix"

run "$home/report2"
expect_line "$home/report2" "prefix-at-start=trip"
expect_line "$home/report2" "number-at-start=4"
expect_line "$home/report2" "message=800*600ピクセルで保存しました"
expect_line "$home/report2" "next-number-after=7"
grep -q '^error=' "$home/report2" && fail "the second run showed an error"
expect_outputs 4 6
expect_line "$settings" "NawNo=7"
[ "$(ls "$home/out" | wc -l)" = 6 ] || fail "other files than trip1..trip6 in the output folder"
echo "installed run: outputs trip1..trip6 written, settings in $settings"
