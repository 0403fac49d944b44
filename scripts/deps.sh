#!/usr/bin/env bash
# Installs the Debian packages Kavrino needs, and only those that are missing,
# so that a machine that already has them builds without touching the network.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-base-private-dev libjpeg62-turbo-dev libexif-dev
  libpng-dev libwebp-dev libheif-dev
  libgtest-dev googletest
  libjpeg-turbo-progs netpbm webp libheif-examples
  dpkg-dev file
  xvfb xauth fonts-ipafont-gothic
  man-db groff-base parallel
  gettext locales libc-l10n
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# kavrino-batch's tests run it in Japanese too: the locale is generated where the machine lacks it.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "Generating the ja_JP.UTF-8 locale"
  sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi
