#!/usr/bin/env bash
# The present benchmark in one run: one Xvfb per screen size (640x480, 1024x768, 1280x1024, and
# 1600x1200 for the windowed cases and the scaled fullscreen one), bench_present on each in turn,
# three rounds interleaved, and a table of the medians.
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
    DISPLAY=${displays[$i]} VX_HOST=sdl "$bin" --benchmark_min_time=0.5 --benchmark_format=csv \
      >"$out/r$r.s$i.csv" 2>"$out/r$r.s$i.err" || { cat "$out/r$r.s$i.err" >&2; exit 1; }
  done
done

python3 - "$out" <<'PY'
import csv, glob, statistics, sys, collections
rows = collections.defaultdict(list)
for path in sorted(glob.glob(sys.argv[1] + "/r*.csv")):
    lines = [l for l in open(path) if l.startswith('"') or l.startswith("name")]
    for rec in csv.DictReader(lines):
        if rec.get("error_occurred") == "true":
            print("error:", rec["name"], rec.get("error_message"), file=sys.stderr)
            continue
        rows[rec["name"]].append(rec)
def med(recs, key):
    return statistics.median(float(r[key]) for r in recs)
print("| case | frame ms | floor ms | ratio | allocs (max) | rounds |")
print("|---|---|---|---|---|---|")
order = lambda n: (n.split("/")[0], int(n.split("/")[2].split("x")[0]), n.count("/on"), -int(n.split("/")[1]))
for name in sorted(rows, key=order):
    recs = rows[name]
    print(f"| {name} | {med(recs,'frame_ms'):.3f} | {med(recs,'floor_ms'):.3f} | {med(recs,'ratio'):.2f} | "
          f"{max(int(float(r['allocs'])) for r in recs)} | {len(recs)} |")
PY
