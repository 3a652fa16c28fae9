#!/bin/sh
# Every C++ file of the tree in the layout of .clang-format: clang-format
# names each line it would change, and any such line fails.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Committed or not, without what git ignores.
  git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.inc' |
    xargs -0 clang-format --dry-run -Werror
  echo "$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.inc' | wc -l) files"
else
  find core ui app cli tests bench fuzz \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print0 |
    xargs -0 clang-format --dry-run -Werror
fi
