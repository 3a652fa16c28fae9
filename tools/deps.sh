#!/bin/sh
# Installs the Debian packages Mizutori builds, tests and runs with.
set -eu
packages="build-essential cmake qt6-base-dev libgtest-dev googletest libbenchmark-dev
  fonts-noto-cjk fonts-ipafont-gothic fonts-liberation"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
