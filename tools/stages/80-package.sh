#!/bin/sh
# The program as a user gets it: the Debian package, built from a copy of
# the tree inside build-deb/ (dpkg-buildpackage writes into the parent of the
# tree it builds) and running the tests of the core and of mizutori-scan as
# it builds, its installed files checked with the desktop's own validators,
# lintian on the package, and its contents listed. Then what a desktop makes
# of it: its entry beside a file manager's (never the folders' default), the
# program on a Wayland compositor without Xwayland, and the autopkgtest run
# against the unpacked package.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/tools/ccache.sh"
out="$root/build-deb"
# The package's build dependencies and the checking tools.
"$root/tools/deps.sh" run package
rm -rf "$out"
mkdir -p "$out/src"

# The tree as it stands, committed or not, without what git ignores (or,
# outside a git checkout, without the build folders).
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$out/src"
else
  (cd "$root" && tar --exclude='./build' --exclude='./build-*' -cf - .) | tar -xf - -C "$out/src"
fi

jobs="$(nproc)"
[ "$jobs" -le 8 ] || jobs=8
(cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
  >"$out/build.log" 2>&1 || { tail -n 60 "$out/build.log"; exit 1; }
deb="$(ls "$out"/mizutori_*.deb)"

# What debhelper installed (its DESTDIR) and what the package holds must both
# pass the validators.
staged="$out/src/debian/mizutori"
mkdir -p "$out/unpacked"
dpkg-deb -x "$deb" "$out/unpacked"
# Any remark of desktop-file-validate fails, and of appstreamcli any but
# the pedantic ones.
for tree in "$staged" "$out/unpacked"; do
  remarks="$(desktop-file-validate "$tree/usr/share/applications/org.example.Mizutori.desktop" 2>&1)" ||
    true
  [ -z "$remarks" ] || { echo "$remarks"; exit 1; }
  appstreamcli validate --no-net --strict --explain \
    "$tree/usr/share/metainfo/org.example.Mizutori.metainfo.xml"
done
for program in mizutori mizutori-scan; do
  [ -x "$out/unpacked/usr/bin/$program" ] || { echo "missing /usr/bin/$program"; exit 1; }
done
# The packaged programs run: a search on the command line, and the window
# program still up after two seconds (124 is timeout's own status).
mkdir -p "$out/tree"
printf 'one\r\nfind me\r\n' >"$out/tree/a.txt"
found="$("$out/unpacked/usr/bin/mizutori-scan" "find" "$out/tree")"
[ "$found" = "1: $out/tree/a.txt: Line2: find me" ] || { echo "mizutori-scan: $found"; exit 1; }
"$out/unpacked/usr/bin/mizutori-scan" --version
mkdir -m 700 "$out/runtime"  # Qt's runtime folder, kept inside the build tree
status=0
XDG_RUNTIME_DIR="$out/runtime" QT_QPA_PLATFORM=offscreen timeout 2 "$out/unpacked/usr/bin/mizutori" >"$out/run.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { echo "mizutori ended with $status"; cat "$out/run.log"; exit 1; }

# Without it the program cannot start on a Wayland session that offers no
# X11.
dpkg-deb -f "$deb" Depends | grep -q 'qt6-wayland' || { echo "Depends lacks qt6-wayland"; exit 1; }

now() { date +%s; }
t=$(now)
sh "$root/tests/app/folder_handler.sh" \
  "$out/unpacked/usr/share/applications/org.example.Mizutori.desktop" "$out/folder-handler"
echo "== desktop entry beside a file manager: $(($(now) - t)) s"

# Headless weston, without Xwayland (it starts one only when asked), its
# socket in the build tree; the program with no DISPLAY must come up there,
# its window titled and drawn (the client's protocol log shows both).
t=$(now)
mkdir -m 700 "$out/wayland"
XDG_RUNTIME_DIR="$out/wayland" weston --backend=headless-backend.so --socket=mizutori-test \
  --no-config --idle-time=0 >"$out/weston.log" 2>&1 &
weston=$!
tries=0
until [ -S "$out/wayland/mizutori-test" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] && kill -0 "$weston" 2>/dev/null ||
    { echo "weston did not start"; cat "$out/weston.log"; exit 1; }
  sleep 0.1
done
status=0
env -u DISPLAY XDG_RUNTIME_DIR="$out/wayland" WAYLAND_DISPLAY=mizutori-test QT_QPA_PLATFORM=wayland \
  WAYLAND_DEBUG=client timeout 2 "$out/unpacked/usr/bin/mizutori" >"$out/wayland.log" 2>&1 ||
  status=$?
kill "$weston"
wait "$weston" || true
if [ "$status" -ne 124 ] || grep -q -i -e 'could not connect' -e 'abort' "$out/wayland.log" ||
  ! grep -q 'xdg_toplevel@[0-9]*\.set_title("Mizutori")' "$out/wayland.log" ||
  ! grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$out/wayland.log"; then
  echo "mizutori under Wayland ended with $status"
  grep -v '^\[' "$out/wayland.log" | tail -n 20
  exit 1
fi
echo "== the program under Wayland: $(($(now) - t)) s"

# The autopkgtest: each test its control file names, run against the
# unpacked package (a real run needs a testbed).
tests="$(sed -n 's/^Tests: *//p' "$out/src/debian/tests/control")"
[ -n "$tests" ] || { echo "debian/tests/control names no test"; exit 1; }
for name in $tests; do
  [ -x "$out/src/debian/tests/$name" ] || { echo "debian/tests/$name is missing"; exit 1; }
  mkdir -p "$out/autopkgtest/$name"
  PATH="$out/unpacked/usr/bin:$PATH" AUTOPKGTEST_TMP="$out/autopkgtest/$name" \
    "$out/src/debian/tests/$name"
done

lintian --fail-on error --tag-display-limit 0 "$deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
