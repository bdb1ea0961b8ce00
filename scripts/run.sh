#!/usr/bin/env bash
# Builds Vellux (Linux, on the platform stand-in) and starts the demo. Installs whatever is missing
# first. With a display the demo opens its window there and runs until Esc. Without one it runs in
# a virtual X server: after a few seconds F11 saves a screenshot, then Esc ends it, and the
# screenshot's place is printed.
# Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target vellux
exe=$root/build/linux/app/vellux

# The demo writes screenshot.bmp and errorlog.txt into its working directory.
work=$root/build/run
mkdir -p "$work"
cd "$work"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "starting $exe (working directory $work; Esc quits)"
  exec "$exe"
fi

echo "no display: running the demo in a virtual X server for a few seconds"
rm -f screenshot.bmp errorlog.txt
# The run keeps its settings apart from the user's: a mode list stored on a bigger display of theirs
# would start this small screen with an error box that nobody is there to answer.
rm -rf config
mkdir -p config
export XDG_CONFIG_HOME=$work/config
# Bounded: a demo that does not end after Esc (a message box waiting, say) is ended and reported.
status=0
timeout --kill-after=5 120 python3 "$root/tests/lib/xserver.py" --screen 1024x768x24 -- bash -c '
  "$1" &
  pid=$!
  xdotool search --sync --onlyvisible --name "^D3D Vellux$" >/dev/null
  sleep 4
  wid=$(xdotool search --onlyvisible --name "^D3D Vellux$" | head -n 1)
  xdotool windowfocus --sync "$wid" key F11
  for _ in $(seq 50); do [ -s screenshot.bmp ] && break; sleep 0.1; done
  sleep 0.5
  xdotool windowfocus --sync "$wid" key Escape
  wait "$pid"
' run "$exe" || status=$?
[ -s errorlog.txt ] && echo "the demo reported: $(cat errorlog.txt)" >&2
if [ "$status" -ne 0 ]; then
  echo "the demo did not end as it should (status $status)" >&2
  exit 1
fi
if [ -s screenshot.bmp ]; then
  echo "the demo ran; its screenshot: $work/screenshot.bmp"
else
  echo "the demo ran, but no screenshot was written" >&2
  exit 1
fi
