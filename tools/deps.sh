#!/bin/sh
# Installs the Debian packages that the named lists in tools/packages/ hold
# (all of them when none is named), running apt-get update first.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
lists=""
if [ "$#" -eq 0 ]; then
  lists="$(ls "$root"/tools/packages/*.txt)"
else
  for name in "$@"; do lists="$lists $root/tools/packages/$name.txt"; done
fi
# shellcheck disable=SC2086
packages="$(cat $lists | sed 's/#.*//' | tr -s ' \n' '\n' | sort -u)"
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
