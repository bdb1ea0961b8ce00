#!/usr/bin/env bash
# Runs the Windows build's tests under Wine. Called inside one virtual X server
# (tests/lib/xserver.py), so the prefix is created and every test runs against the same display; no
# Wine process of an earlier X server may be left over, or windows are asked of a display that is
# gone.
# Usage: scripts/wine-ctest.sh <ctest arguments>
set -u
wineserver -k >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # A fresh prefix, without the .NET and HTML engines that Wine would offer to download.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# Wine's own processes (the server, the desktop, the services) start here, outside any test, and
# stay until the end: started by a test's program they would inherit its output pipe, and CTest
# would wait for them to end (seconds after each of the many single-case tests).
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
ctest "$@"
rc=$?
wineserver -k >/dev/null 2>&1 || true
exit $rc
