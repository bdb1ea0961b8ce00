#!/usr/bin/env bash
# Installs what building and testing Vellux needs on Debian, and only what is missing; then checks
# that the tools the build and the tests call are on PATH.
# Usage: scripts/install-deps.sh [--windows] [--web] [--fuzz]
#   --windows adds the MinGW toolchain, Wine and icoutils (the zip's resources); --web adds Debian's
#   emscripten (the WebAssembly build) and Chromium (its tests, headless); --fuzz clang and its
#   libFuzzer runtime.
# Installing needs root: it runs apt-get as root, through sudo otherwise; without either it prints
# the command to run and fails.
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

# Package names that differ between Debian releases, by release: the packages of a release this
# script does not know cannot be named, and are reported.
# VX_DEBIAN_RELEASE names the release instead of /etc/os-release.
release=${VX_DEBIAN_RELEASE:-unknown}
if [ -z "${VX_DEBIAN_RELEASE:-}" ] && [ -r /etc/os-release ]; then
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-${VERSION_ID:-unknown}}")
fi
declare -A clang_rt=([bookworm]=libclang-rt-14-dev [trixie]=libclang-rt-19-dev)
unmapped=()
mapped() {  # mapped TABLE WHAT: the release's name for WHAT, or record it as unmapped
  local -n table=$1
  if [ -n "${table[$release]:-}" ]; then
    packages+=("${table[$release]}")
  else
    unmapped+=("$2 (bookworm: ${table[bookworm]})")
  fi
}

packages=(build-essential cmake pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev
          fonts-dejavu-core libgtest-dev googletest
          libbenchmark-dev xvfb xauth xdotool libx11-dev libxext-dev python3 openbox
          # The release packages and their checks: dpkg-shlibdeps, lintian, the desktop entry's
          # and the metainfo's validators, groff for the manual page.
          dpkg-dev lintian desktop-file-utils appstream groff-base gzip)
# The tools on PATH (and pkg-config modules) that the build and the tests run.
tools=(cmake ctest cpack make c++ pkg-config Xvfb xdotool python3 openbox
       dpkg-shlibdeps dpkg-deb lintian desktop-file-validate appstreamcli groff gzip)
modules=(sdl2 freetype2 fontconfig x11 xext)
if [ $want_fuzz = 1 ]; then
  packages+=(clang)
  mapped clang_rt "clang's libFuzzer runtime"
  tools+=(clang++)
fi
if [ $want_windows = 1 ]; then
  packages+=(g++-mingw-w64-i686 wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
             icoutils)
  tools+=(i686-w64-mingw32-g++-posix i686-w64-mingw32-windres i686-w64-mingw32-objdump
          i686-w64-mingw32-strip wine wineserver wineboot wrestool icotool)
fi
if [ $want_web = 1 ]; then
  # emscripten's tools run on node and need its acorn (node-acorn); chromium loads the page.
  packages+=(emscripten node-acorn binaryen chromium)
  tools+=(emcc node wasm-opt chromium)
fi

if [ ${#unmapped[@]} != 0 ]; then
  echo "install-deps.sh: Debian release '$release' is not one this script knows; it could not map" >&2
  printf '  %s\n' "${unmapped[@]}" >&2
  echo "install their equivalents by hand (apt-cache search), the rest is installed now" >&2
fi

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps.sh: this is not a Debian system (no dpkg-query or apt-get); install the" >&2
  echo "equivalents of these Debian packages: ${packages[*]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} != 0 ]; then
  echo "missing: ${missing[*]}"
  if [ "$(id -u)" = 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
    as_root=(sudo)
  else
    arch=""
    if [ $want_windows = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      arch="dpkg --add-architecture i386 && "
    fi
    {
      echo "install-deps.sh: these packages are missing, and installing them needs root: this is"
      echo "not root, and sudo is not there (or asks a password without a terminal). As root, run:"
      echo
      echo "  ${arch}apt-get update && apt-get install --no-install-recommends ${missing[*]}"
      echo
      echo "then run this command again."
    } >&2
    exit 1
  fi
  if [ $want_windows = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Installed is not yet usable: a tool may be missing from PATH (a PATH without /usr/bin or
# /usr/sbin, an alternative not set, a package removed by hand but still marked installed).
absent=()
for t in "${tools[@]}"; do
  command -v "$t" >/dev/null || absent+=("$t")
done
for m in "${modules[@]}"; do
  pkg-config --exists "$m" 2>/dev/null || absent+=("pkg-config module $m")
done
if [ $want_fuzz = 1 ] && command -v clang++ >/dev/null; then
  fuzzer=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)
  [ -f "$fuzzer" ] || absent+=("clang's libFuzzer runtime (libclang_rt.fuzzer-x86_64.a)")
fi
if [ ${#absent[@]} != 0 ]; then
  echo "install-deps.sh: the packages are installed, but these are not found (PATH=$PATH):" >&2
  printf '  %s\n' "${absent[@]}" >&2
  exit 1
fi
