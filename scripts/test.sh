#!/usr/bin/env bash
# Builds Vellux and runs the whole test suite: the Linux build on our platform stand-in, the same
# under AddressSanitizer + UndefinedBehaviorSanitizer, the Windows build (i686, MinGW-w64) whose
# tests run under Wine in a virtual X server, the fuzz targets (clang + libFuzzer, a bounded run of
# each) and the web build (WebAssembly with Debian's emscripten; its tests load the page in headless
# Chromium and compare it with the Linux build, which it builds first). Installs whatever is missing
# first.
# Usage: scripts/test.sh [preset ...]     (default: linux asan windows fuzz web)
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ ${#presets[@]} = 0 ] && presets=(linux asan windows fuzz web)

need=()
for p in "${presets[@]}"; do
  [ "$p" = windows ] && need+=(--windows)
  [ "$p" = web ] && need+=(--web)
  [ "$p" = fuzz ] && need+=(--fuzz)
done
scripts/install-deps.sh "${need[@]}"

jobs=$(nproc)
export WINEDEBUG=-all
# Leaks are reported from our code only; the X and SDL libraries keep their own caches.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
for preset in "${presets[@]}"; do
  if [ "$preset" = web ]; then
    # The page's screenshots are compared with the native program's.
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j "$jobs" --target vellux
  fi
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  if [ "$preset" = windows ]; then
    export WINEPREFIX="$PWD/build/windows/wineprefix"
    # One at a time: Wine's processes share one desktop, so tests that check activation and focus
    # would see each other's windows.
    run=(python3 tests/lib/xserver.py --screen 1280x1024x24 -- scripts/wine-ctest.sh --preset "$preset" -j 1)
  else
    run=(ctest --preset "$preset" -j "$jobs")
  fi
  if ! "${run[@]}"; then failed+=("$preset"); fi
done

if [ ${#failed[@]} != 0 ]; then
  echo "FAILED presets: ${failed[*]}"
  exit 1
fi
echo "all presets passed: ${presets[*]}"
