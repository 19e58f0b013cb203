#!/usr/bin/env bash
# Remakes the README's screenshot from the real program: a formatted post and
# its markup, typed under a private X server. Needs the build (./run or ./test
# made it) and, for the picture, ImageMagick's import (installed here as root).
# Usage: scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-app/data/screenshot.png}")
APP=build/app/quorvane
[ -x "$APP" ] || { echo "Build first: ./run or ./test" >&2; exit 1; }
if ! command -v import >/dev/null; then
    [ "$(id -u)" -eq 0 ] || { echo "Install ImageMagick: sudo apt-get install imagemagick" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq imagemagick >/dev/null
fi
if [ -z "${QV_SHOT_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 800x600x24" env QV_SHOT_DISPLAY=1 bash "$0" "$OUT"
fi
export QT_QPA_PLATFORM=xcb
HOME_DIR=$(mktemp -d)
trap 'kill $PID 2>/dev/null; rm -rf "$HOME_DIR"' EXIT
QUORVANE_HOME=$HOME_DIR "$APP" &
PID=$!
until WIN=$(xdotool search --onlyvisible --name '^Quorvane text changer$' | head -n 1) && [ -n "$WIN" ]; do
    sleep 0.1
done
ctrl() { xdotool keydown ctrl; xdotool key "$1"; xdotool keyup ctrl; }
xdotool mousemove --sync --window "$WIN" 100 100 click 1
ctrl t
xdotool type --delay 10 "Aelric"
ctrl t
xdotool key Return
xdotool type --delay 10 "Welcome! Today we have:"
xdotool key Return
ctrl u
ctrl i
xdotool type --delay 10 "tea"
ctrl i
xdotool key Return
xdotool type --delay 10 "cake"
ctrl k
sleep 1
import -window "$WIN" "$OUT"
echo "wrote $OUT"
