#!/usr/bin/env bash
# The demo's frames side by side, in one run: the Linux build on the stand-in, the same program built
# for Windows on Wine's real DirectX 7, and the X present floor of a frame of the same size
# (bench_present's MIT-SHM put and sync), at 640 x 480, 1024 x 768 and 1280 x 1024, windowed and
# fullscreen, 32 bits, vsync off. Windowed cases run on a 1600 x 1200 virtual X server, each
# fullscreen one on a server of its own size (Wine changes no mode under Xvfb, so its fullscreen
# mode is the screen's). Each program prints its frames per second; rounds alternate inside a case.
# Prints every round, then a table of the medians: ms per frame of each, Wine / stand-in, and
# stand-in / floor.
# Usage: bench/side_by_side.sh [frames, default 2000] [rounds, default 3] [case ...]
#   a case is windowed/WxH or fullscreen/WxH (default: all six)
# Needs the linux and windows presets built (vellux_frames in both, bench_present in linux).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-2000}
rounds=${2:-3}
shift $(( $# < 2 ? $# : 2 ))
cases=("$@")
[ ${#cases[@]} = 0 ] && cases=(windowed/640x480 windowed/1024x768 windowed/1280x1024
                                 fullscreen/640x480 fullscreen/1024x768 fullscreen/1280x1024)
linux=build/linux/bench/portable/vellux_frames
windows=build/windows/bench/portable/vellux_frames.exe
present=build/linux/bench/bench_present
for f in "$linux" "$windows" "$present"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "missing $f: build the linux and windows presets" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export WINEDEBUG=-all

for c in "${cases[@]}"; do
  kind=${c%%/*}
  size=${c#*/}
  case "$kind" in
    windowed) screen=1600x1200; floor="^Windowed/32/$size/iter"; arg="" ;;
    fullscreen) screen=$size; floor="^Fullscreen/32/$size/iter"; arg=fullscreen ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
  # A Wine prefix per screen size: Wine keeps the display settings a fullscreen program left in its
  # prefix, and a later start on a server of another size then waits for them.
  export WINEPREFIX=$PWD/build/windows/wineprefix-bench-$screen
  python3 tests/lib/xserver.py --screen "${screen}x24" -- bash -s "$frames" "$rounds" "$linux" "$windows" \
    "$present" "$tmp" "$c" "$size" "$floor" "$arg" <<'RUN'
set -euo pipefail
frames=$1; rounds=$2; linux=$3; windows=$4; present=$5; tmp=$6; c=$7; size=$8; floor=$9; arg=${10}
if [ ! -d "$WINEPREFIX" ]; then wineboot -i >/dev/null 2>&1; fi
# Wine's Direct3D on its own thread queues frames faster than software GL draws them; the demo then
# waits seconds for a lock. Off, as the end-to-end test has it.
wine reg add 'HKEY_CURRENT_USER\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1
for r in $(seq "$rounds"); do
  # No stored mode list: each start probes this screen.
  wine reg delete 'HKEY_CURRENT_USER\Software\Kestrovane\DXEngine' /f >/dev/null 2>&1 || true
  rm -rf "$tmp/config"
  ( cd "$tmp" && XDG_CONFIG_HOME=$tmp/config VX_HOST=sdl "$OLDPWD/$linux" "$frames" "$size" $arg ) |
    sed "s|^|$c linux   round $r: |"
  ( cd "$tmp" && wine "$OLDPWD/$windows" "$frames" "$size" $arg ) 2>/dev/null | tr -d '\r' |
    sed "s|^|$c windows round $r: |"
  VX_HOST=sdl "$present" --benchmark_filter="$floor" 2>/dev/null |
    grep -o 'floor_ms=[0-9.]*' | head -n 1 | sed "s|^|$c floor   round $r: |"
done
RUN
done | tee "$tmp/rounds.txt"

python3 - "$tmp/rounds.txt" <<'PY'
import re, statistics, sys
per = {}
for line in open(sys.argv[1]):
    m = re.match(r"(\S+) (linux|windows|floor) +round \d+: (.*)", line)
    if not m:
        continue
    case, who, rest = m.groups()
    v = re.search(r"([0-9.]+) ms/frame", rest) if who != "floor" else re.search(r"floor_ms=([0-9.]+)", rest)
    if v:
        per.setdefault(case, {}).setdefault(who, []).append(float(v.group(1)))
print()
print("| case | stand-in ms | Wine ms | Wine / stand-in | floor ms | stand-in / floor |")
print("|---|---|---|---|---|---|")
for case, d in per.items():
    med = {k: statistics.median(v) for k, v in d.items()}
    li, wi, fl = med.get("linux"), med.get("windows"), med.get("floor")
    fmt = lambda x: f"{x:.3f}" if x is not None else "-"
    ratio = lambda a, b: f"{a / b:.2f}" if a and b else "-"
    print(f"| {case} | {fmt(li)} | {fmt(wi)} | {ratio(wi, li)} | {fmt(fl)} | {ratio(li, fl)} |")
PY
