#!/usr/bin/env bash
# Runs a Windows program under Wine in a Wine prefix of the build's own, quietly: the emulator
# of the Windows build (CMAKE_CROSSCOMPILING_EMULATOR), used by ctest and the scripts.
#
#   tests/support/wine.sh PREFIX PROGRAM.exe [ARGUMENT]...
#
# The prefix is made on first use (about 10 s). Wine's own messages (unless WINEDEBUG is set) and
# its offers to install Mono and Gecko are turned off; the program's exit status is passed through.
set -uo pipefail
prefix=${1:?usage: tests/support/wine.sh PREFIX PROGRAM [ARGUMENT]...}
shift
mkdir -p "$prefix"
export WINEPREFIX
WINEPREFIX=$(cd "$prefix" && pwd)
# A caller may ask for Wine's traces of its own (the end-to-end test reads message boxes so).
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
# SDL's entry wrapper would send the output elsewhere if this were set.
unset SDL_STDIO_REDIRECT
if [ ! -e "$WINEPREFIX/system.reg" ]; then
    # One process at a time makes the prefix; the others wait for it.
    (
        flock 9
        [ -e "$WINEPREFIX/system.reg" ] || wineboot --init > /dev/null 2>&1
        wineserver -w
    ) 9> "$WINEPREFIX.lock"
fi
exec wine "$@"
