#!/usr/bin/env bash
# Soak run of the demo's real frame loop under SDL's dummy video driver (build/moire-soak).
#
#   scripts/soak.sh [FRAMES [VALGRIND_FRAMES]]
#
# First a long run of FRAMES frames (default 200000) whose resident memory after the last frame
# must lie within 1 MiB of what it was after frame 1000; then a shorter run of VALGRIND_FRAMES
# frames (default 2000, 0 to skip) under valgrind's memcheck, which must report no error and no
# definite or indirect leak. Both press space now and then, so passes of the loop restart.
# SOAK_BUILD chooses the build folder (default build); the moire-soak target is built there
# when missing. Exit status 0 when both runs are clean.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
frames=${1:-200000}
valgrind_frames=${2:-2000}
build=${SOAK_BUILD:-build}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

if [ ! -x "$build/moire-soak" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build "$build" -j2 --target moire-soak
fi

# From data/, so that the demo reads the shipped font as it does under `make demo`.
cd data
echo "== soak: $frames frames"
"$build/moire-soak" --frames "$frames"

if [ "$valgrind_frames" -gt 0 ]; then
    echo "== soak: $valgrind_frames frames under valgrind memcheck"
    valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --error-exitcode=1 "$build/moire-soak" --frames "$valgrind_frames" \
        --space-every $(((valgrind_frames + 3) / 4))
    echo "== soak: valgrind reports no error and no leak"
fi
