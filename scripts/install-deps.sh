#!/usr/bin/env bash
# Installs what building and testing Vellux needs on Debian, and only what is missing.
# Usage: scripts/install-deps.sh [--windows] [--web] [--fuzz]
#   --windows adds the MinGW toolchain and Wine; --web adds Debian's emscripten (the WebAssembly
#   build) and Chromium (its tests, headless); --fuzz clang and its libFuzzer runtime.
set -euo pipefail

want_windows=0
want_web=0
want_fuzz=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    --web) want_web=1 ;;
    --fuzz) want_fuzz=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(build-essential cmake pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev
          fonts-dejavu-core libgtest-dev googletest
          libbenchmark-dev xvfb xauth xdotool libx11-dev libxext-dev python3 openbox)
if [ $want_fuzz = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [ $want_windows = 1 ]; then
  packages+=(g++-mingw-w64-i686 wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386)
fi

if [ $want_web = 1 ]; then
  # emscripten's tools run on node and need its acorn (node-acorn); chromium loads the page.
  packages+=(emscripten node-acorn binaryen chromium)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} = 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ $want_windows = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
