#!/usr/bin/env bash
# The present benchmark in one run: one Xvfb per screen size (640x480, 1024x768, 1280x1024, and
# 1600x1200 for the windowed cases and the scaled fullscreen one; 1280x1024 scaled down runs on the
# 1024x768 one), bench_present on each in turn, three rounds interleaved, and a table of the
# medians (and one of the SharedCopy cases).
# Usage: bench/present.sh [build dir, default build/linux] [rounds, default 3]
set -euo pipefail
build=${1:-build/linux}
rounds=${2:-3}
bin=$build/bench/bench_present
[ -x "$bin" ] || { echo "no $bin: build the linux preset first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb missing: scripts/install-deps.sh" >&2; exit 1; }

out=$(mktemp -d)
servers=()
cleanup() { for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$out"; }
trap cleanup EXIT
# One X server per screen size: SDL shows its windows on the first screen of a server, whatever
# screen $DISPLAY names.
sizes=(640x480 1024x768 1280x1024 1600x1200)
base=$(( (RANDOM % 400) + 200 ))
displays=()
for i in "${!sizes[@]}"; do
  d=:$((base + i))
  Xvfb "$d" -nolisten tcp -screen 0 "${sizes[$i]}x24" >"$out/xvfb$i.log" 2>&1 &
  servers+=($!)
  displays+=("$d")
done
for d in "${displays[@]}"; do
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${d#:}" ] && break; sleep 0.1; done
done

for r in $(seq "$rounds"); do
  for i in "${!displays[@]}"; do
    DISPLAY=${displays[$i]} VX_HOST=sdl "$bin" --benchmark_min_time=0.5 --benchmark_format=json \
      >"$out/r$r.s$i.json" 2>"$out/r$r.s$i.err" || { cat "$out/r$r.s$i.err" >&2; exit 1; }
  done
  # The other way to show a frame, for comparison: SDL's renderer (what a GPU machine would get;
  # here OpenGL in software).
  big=${displays[3]}
  DISPLAY=$big VX_HOST=sdl VX_SDL_PRESENT=texture "$bin" --benchmark_filter='Windowed/32/1024x768' \
    --benchmark_min_time=0.5 --benchmark_format=json >"$out/r$r.texture.json" 2>/dev/null || true
done

python3 - "$out" <<'PY'
import glob, json, statistics, sys, collections
rows = collections.defaultdict(list)
suffix = {"texture": " (SDL renderer, streaming texture)"}
for path in sorted(glob.glob(sys.argv[1] + "/r*.json")):
    kind = path.rsplit(".", 2)[-2]
    try:
        runs = json.load(open(path))["benchmarks"]
    except (ValueError, KeyError):
        print("unreadable:", path, file=sys.stderr)
        continue
    for rec in runs:
        name = rec["name"].replace("/iterations:1", "") + suffix.get(kind, "")
        if rec.get("error_occurred"):
            print("error:", name, rec.get("error_message"), file=sys.stderr)
            continue
        rows[name].append(rec)
def med(recs, key):
    return statistics.median(float(r[key]) for r in recs)
print("| case | frame ms | floor ms | ratio | allocs per frame (floor's) | rounds |")
print("|---|---|---|---|---|---|")
def order(n):
    # Kind/bpp/WxH[/onWxH], or Demo/Kind/bpp/WxH for the demo itself.
    parts = n.split("/")
    demo = parts[0] == "Demo"
    if demo:
        parts = parts[1:]
    return (demo, parts[0], int(parts[2].split("x")[0]), n.count("/on"), -int(parts[1]), n)
copies = sorted((n for n in rows if n.startswith("SharedCopy/")), key=lambda n: int(n.split("/")[1].split("x")[0]) * int(n.split("/")[1].split("x")[1]))
for name in sorted((n for n in rows if not n.startswith("SharedCopy/")), key=order):
    recs = rows[name]
    allocs = max(float(r["allocs_per_frame"]) for r in recs)
    floor_allocs = max(float(r["floor_allocs_per_frame"]) for r in recs)
    print(f"| {name} | {med(recs,'frame_ms'):.3f} | {med(recs,'floor_ms'):.3f} | {med(recs,'ratio'):.2f} | "
          f"{allocs:.2f} ({floor_allocs:.2f}) | {len(recs)} |")
if copies:
    print()
    print("| copy into the shared image | ordinary us | string copy us | ratio | with put + sync: ordinary us | string copy us | ratio |")
    print("|---|---|---|---|---|---|---|")
    for name in copies:
        recs = rows[name]
        print(f"| {name} | {med(recs,'ordinary_us'):.1f} | {med(recs,'string_us'):.1f} | {med(recs,'ratio'):.2f} | "
              f"{med(recs,'ordinary_shown_us'):.1f} | {med(recs,'string_shown_us'):.1f} | {med(recs,'shown_ratio'):.2f} |")
PY
