#!/bin/sh
# Runs a Windows program under Wine in a scratch prefix, never the user's own ~/.wine:
#   wine-emulator.sh PREFIX PROGRAM.exe [ARGS...]
# The prefix is made on first use and then reused. Whoever comes first makes it while the others
# wait on the lock; a half-made prefix (interrupted, failed) is made again from nothing.
set -eu
prefix=$1
shift
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac

export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts; a program that crashes ends at once instead of waiting in the
# debugger; no window on the user's display, unless the caller made a display for the purpose
# (TIDRA_WINE_DISPLAY=1 under xvfb-run, for the window's tests).
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ "${TIDRA_WINE_DISPLAY:-}" != 1 ]; then unset DISPLAY WAYLAND_DISPLAY; fi
unset WAYLAND_DISPLAY

if [ ! -e "$prefix/.made" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -e "$prefix/.made" ]; then
      rm -rf "$prefix"
      if ! log=$(wine wineboot --init 2>&1); then
        printf 'Could not make the Wine prefix %s:\n%s\n' "$prefix" "$log" >&2
        exit 1
      fi
      touch "$prefix/.made"
    fi
  ) 9>"$prefix.lock"
fi

exec wine "$@"
