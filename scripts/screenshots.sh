#!/usr/bin/env bash
# Takes the software centre's screenshots from the real window under a virtual X server:
# downloader.png (the first page) and converter.png, into data/screenshots/ or the folder given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELVO_BUILD:-$root/build}
out=$(realpath -m "${1:-$root/data/screenshots}")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# A fresh user, so the pictures show the program as it first comes up.
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_RUNTIME_DIR=$work TMPDIR=$work LC_ALL=C.UTF-8
title="Zelvo - Flash Video To Desktop Software"

"$build/zelvo" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  xwininfo -name "$title" 2>/dev/null | grep -q IsViewable && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/log" >&2; exit 1; }
  sleep 0.05
done
window=$(xdotool search --name "^$title\$" | head -n 1)

# Grabs the window's area of the screen once its drawing has settled.
shot() {
  sleep 1
  local info x y w h
  info=$(xwininfo -id "$window")
  x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  w=$(awk '/Width:/ {print $NF}' <<<"$info")
  h=$(awk '/Height:/ {print $NF}' <<<"$info")
  ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${w}x${h}" -i "$DISPLAY+$x,$y" -frames:v 1 "$out/$1.png"
  echo "$out/$1.png: ${w}x${h}"
}

shot downloader
xdotool windowfocus --sync "$window" key F10  # View, Flash Video Converter
shot converter
