#!/usr/bin/env bash
# The demo's frames side by side, in one run on one virtual X server (1600 x 1200): the Linux build on
# the stand-in, the same program built for Windows on Wine's real DirectX 7, and the X present floor
# of a 1024 x 768 frame (bench_present's MIT-SHM put and sync). Each program runs the demo in a window
# whose client area is 1024 x 768, vsync off, and prints its frames per second; rounds alternate.
# Usage: bench/side_by_side.sh [frames, default 2000] [rounds, default 3]
# Needs the linux and windows presets built (vellux_frames in both, bench_present in linux).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-2000}
rounds=${2:-3}
linux=build/linux/bench/portable/vellux_frames
windows=build/windows/bench/portable/vellux_frames.exe
present=build/linux/bench/bench_present
for f in "$linux" "$windows" "$present"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "missing $f: build the linux and windows presets" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export WINEDEBUG=-all
export WINEPREFIX=$PWD/build/windows/wineprefix-bench

python3 tests/lib/xserver.py --screen 1600x1200x24 -- bash -s "$frames" "$rounds" "$linux" "$windows" "$present" "$tmp" <<'RUN'
set -euo pipefail
frames=$1; rounds=$2; linux=$3; windows=$4; present=$5; tmp=$6
if [ ! -d "$WINEPREFIX" ]; then wineboot -i >/dev/null 2>&1; fi
# Wine's Direct3D on its own thread queues frames faster than software GL draws them; the demo then
# waits seconds for a lock. Off, as the end-to-end test has it.
wine reg add 'HKEY_CURRENT_USER\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1
for r in $(seq "$rounds"); do
  # No stored mode list: each start probes this screen (Wine changes no mode under Xvfb).
  wine reg delete 'HKEY_CURRENT_USER\Software\Kestrovane\DXEngine' /f >/dev/null 2>&1 || true
  rm -rf "$tmp/config"
  ( cd "$tmp" && XDG_CONFIG_HOME=$tmp/config VX_HOST=sdl "$OLDPWD/$linux" "$frames" ) | sed "s/^/linux   round $r: /"
  ( cd "$tmp" && wine "$OLDPWD/$windows" "$frames" ) 2>/dev/null | tr -d '\r' | sed "s/^/windows round $r: /"
  VX_HOST=sdl "$present" --benchmark_filter='^Windowed/32/1024x768/iter' 2>/dev/null |
    grep -o 'floor_ms=[0-9.]*' | sed "s/^/floor   round $r: /"
done
RUN
