#!/bin/sh
# The desktop entry as a desktop reads it, beside a file manager's: the file
# manager stays the folders' default application (xdg-mime and gio both say
# so), and a folder handed to the entry, as "Open with" does, still starts
# the program on it. Usage: folder_handler.sh ENTRY SCRATCH (SCRATCH is
# emptied and used for every XDG folder, so that nothing of the machine's
# own associations is read). Exit 77: a tool is missing.
set -eu
entry="$1"
scratch="$2"
for tool in xdg-mime gio update-desktop-database; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
rm -rf "$scratch"
apps="$scratch/data/applications"
mkdir -p "$apps" "$scratch/system" "$scratch/config" "$scratch/home" "$scratch/bin" \
  "$scratch/folder with space"
mkdir -m 700 "$scratch/runtime"
cp "$entry" "$apps/"
# The file manager: any entry that takes folders.
cat >"$apps/pcmanfm.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=File Manager
Exec=pcmanfm %U
MimeType=inode/directory;
ENTRY
# Stand-ins for both programs (gio lists only entries whose program it
# finds); the program's tells its arguments through a FIFO.
mkfifo "$scratch/arguments"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/pcmanfm"
printf '#!/bin/sh\nprintf "%%s|" "$@" >"%s"\n' "$scratch/arguments" >"$scratch/bin/mizutori"
chmod +x "$scratch/bin/pcmanfm" "$scratch/bin/mizutori"
update-desktop-database "$apps"

in_scratch() {
  env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch/home" LC_ALL=C.UTF-8 \
    XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS="$scratch/system" \
    XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" \
    XDG_RUNTIME_DIR="$scratch/runtime" "$@"
}
fail=0
check() {  # what, got, expected
  [ "$2" = "$3" ] && return 0
  printf '%s:\n got: %s\n expected: %s\n' "$1" "$2" "$3"
  fail=1
}

check "mimeinfo.cache" "$(grep '^inode/directory=' "$apps/mimeinfo.cache")" \
  "inode/directory=pcmanfm.desktop;"
check "xdg-mime query default" "$(in_scratch xdg-mime query default inode/directory)" \
  "pcmanfm.desktop"
tab="$(printf '\t')"
check "gio mime" "$(in_scratch gio mime inode/directory)" \
  "Default application for “inode/directory”: pcmanfm.desktop
Registered applications:
${tab}pcmanfm.desktop
Recommended applications:
${tab}pcmanfm.desktop"
# "Open with" hands the folder to the entry's command line.
in_scratch gio launch "$apps/$(basename "$entry")" "$scratch/folder with space"
check "started with" "$(timeout 10 cat "$scratch/arguments")" "$scratch/folder with space|"
exit "$fail"
