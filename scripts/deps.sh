#!/usr/bin/env bash
# Installs the Debian packages Kavrino needs, and only those that are missing,
# so that a machine that already has them builds without touching the network.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-base-private-dev libjpeg62-turbo-dev libexif-dev
  libgtest-dev googletest
  libjpeg-turbo-progs
  dpkg-dev file
  xvfb xauth fonts-ipafont-gothic
  man-db groff-base parallel locales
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
