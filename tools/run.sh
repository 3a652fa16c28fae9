#!/bin/sh
# Installs what is missing, builds and starts Mizutori.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh" run test
"$root/tools/build.sh"
exec "$root/build/mizutori"
