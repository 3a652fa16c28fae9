#!/bin/sh
# Makes the README's screenshot, docs/screenshot.png, on a private Xvfb
# display with openbox, and the same under a dark desktop theme (qt6ct with
# its "darker" colours) as build-shot/dark.png, which should look the same.
# Each shows the search window with a search typed in, and beside it the
# results window and a browse window after the search (the search window
# and the results window never show together); the help window is kept
# apart as build-shot/light-help.png and dark-help.png. The search is of a
# user's documents folder, /home/yuki/ドキュメント: Japanese notes in Shift-JIS
# and in UTF-8, one of them with a Shift-JIS name as unpacked from an archive
# made on Windows. Where a private mount namespace is allowed (unshare), the
# program sees build-shot/home as /home; elsewhere it searches the folder where
# it lies. Uses build/mizutori, or the program named by $MIZUTORI; works in
# build-shot/.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${MIZUTORI:-$root/build/mizutori}"
work="$root/build-shot"
[ -x "$program" ] || { echo "no program at $program: run tools/build.sh first" >&2; exit 1; }

missing=""
for p in xvfb openbox xdotool wmctrl imagemagick x11-utils qt6ct; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

rm -rf "$work"
docs="ドキュメント"
tree="$work/home/yuki/$docs"
mkdir -p "$tree/水鳥" "$tree/資料" "$work/config/qt6ct"
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime"
export XDG_RUNTIME_DIR

# A small tree of Shift-JIS text to search.
cp932() { iconv -f UTF-8 -t CP932 >"$tree/$1"; }
{
  echo "水鳥 検索モジュール"
  echo "=================="
  for n in 1 2 3 4 5 6 7 8; do echo "  手順 $n: ディレクトリを順にたどる"; done
  echo "  TODO: 検索結果を保存する"
  for n in 9 10 11 12; do echo "  手順 $n: 各行を比較する"; done
  echo "  TODO: 大文字と小文字の区別を見直す"
  echo "以上"
} | cp932 水鳥/kensaku.txt
{
  echo "ブラウズウインドウについて"
  echo "  該当箇所の前後各50行を表示します。"
  echo "  TODO: タイル表示の図を追加する"
  echo "  クリップボードとのコピー、ペーストが可能です。"
} | cp932 "資料/$(printf '%s' 'ブラウズ説明.txt' | iconv -f UTF-8 -t CP932)"
printf 'int main(void) { return 0; } /* TODO */\r\n' >"$tree/水鳥/main.c"
# And one in UTF-8, found by the same search and shown beside the others.
{
  echo "UTF-8 のメモ"
  echo "  TODO: 検索結果をファイルに保存する"
} >"$tree/資料/memo.txt"

cat >"$work/config/qt6ct/qt6ct.conf" <<EOF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
EOF

# A bind mount in a mount namespace of the program's own: as root a plain one,
# otherwise one of a user namespace too.
private_home=""
for how in "-m" "-rm"; do
  # shellcheck disable=SC2016
  if unshare $how sh -c 'mount --bind "$1" /home' sh "$work/home" 2>/dev/null; then
    private_home="$how"
    break
  fi
done

screen=900x520
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
# A plain desktop colour instead of the bare server's black.
convert -size "$screen" xc:"#5b7f9e" "$work/desktop.png"
# display sets the root window and then reports a failure of its own.
display -window root "$work/desktop.png" || true
sleep 1

# Window ids of the program's visible windows whose title matches.
windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
wait_for() {
  for _ in $(seq 100); do
    w="$(windows "$1" | head -n 1)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}
# One screenshot; the arguments are the environment to start the program in.
shoot() {
  name="$1"
  shift
  if [ -n "$private_home" ]; then
    # shellcheck disable=SC2016
    unshare $private_home sh -c 'mount --bind "$1/home" /home && shift && cd "/home/yuki/$1" &&
      shift && exec env HOME=/home/yuki "$@"' sh "$work" "$docs" "$@" "$program" \
      >"$work/$name.log" 2>&1 &
  else
    (cd "$tree" && exec env "$@" "$program") >"$work/$name.log" 2>&1 &
  fi
  app=$!
  pids="$pids $app"
  search="$(wait_for '^Mizutori$')"
  sleep 1
  # A trailing file-name part: the group and its row label turn purple.
  xdotool mousemove --window "$search" 124 317 click 1
  xdotool type --delay 40 ".txt"
  xdotool mousemove --window "$search" 200 25 click 1
  xdotool type --delay 40 "TODO"
  xdotool mousemove --window "$search" 420 420
  sleep 0.5
  import -frame -window "$search" "$work/$name-search.png"

  # The help window, for a look at its fixed colours, closed by its close
  # command.
  xdotool mousemove --window "$search" 289 221 click 1
  help="$(wait_for '^Mizutori Help$')"
  sleep 1.5
  import -frame -window "$help" "$work/$name-help.png"
  wmctrl -i -c "$help"
  sleep 0.5

  xdotool mousemove --window "$search" 329 168 click 1
  results="$(wait_for '^検索結果')"
  sleep 0.5
  # The results window stands where the search window stood: move it left.
  xdotool windowmove "$results" 10 30
  sleep 0.3
  # Browse the second hit.
  xdotool mousemove --window "$results" 80 27 click --repeat 2 --delay 80 1
  browse="$(wait_for '^/.*:TODO$')"
  sleep 0.5
  xdotool windowmove "$browse" 300 200
  xdotool mousemove 890 510
  sleep 0.8
  import -window root "$work/$name-after.png"
  kill "$app"
  wait "$app" 2>/dev/null || true

  # The search window on the left, the screen after the search on the right.
  convert "$work/$name-search.png" -background "#5b7f9e" -gravity center \
    -extent "$(($(identify -format %w "$work/$name-search.png") + 20))x520" "$work/$name-left.png"
  convert "$work/$name-left.png" "$work/$name-after.png" +append -strip "$work/$name.png"
}

shoot light QT_QPA_PLATFORMTHEME=
shoot dark QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$work/config"
mkdir -p "$root/docs"
cp "$work/light.png" "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png; under a dark theme: build-shot/dark.png and build-shot/dark-help.png"
