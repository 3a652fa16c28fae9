#!/bin/sh
# Installs what is missing, then runs every stage in tools/stages/ in order
# (or only the stages whose names are given), printing each one's time.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
now() { date +%s; }
start=$(now)
"$root/tools/deps.sh"
echo "== packages: $(($(now) - start)) s"
for stage in "$root"/tools/stages/*.sh; do
  name="$(basename "$stage" .sh)"
  if [ "$#" -gt 0 ]; then
    case " $* " in *" $name "*) ;; *) continue ;; esac
  fi
  echo "== stage $name"
  t=$(now)
  "$stage"
  echo "== stage $name: $(($(now) - t)) s"
done
echo "== all stages: $(($(now) - start)) s"
