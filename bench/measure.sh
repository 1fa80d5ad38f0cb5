#!/usr/bin/env bash
# Runs the measurements of docs/performance.md that take minutes rather than hours, one after
# another, and keeps each one's output, to refresh the figures there:
#
#   bench/measure.sh [BUILD]
#
# BUILD is the build folder (default build), built with the benchmarks; what is missing in it
# is built first (a new one with the default preset). In order: the benchmarks (5 interleaved
# repetitions), the frame rates under Xvfb (bench/fps.sh --rounds 5 --seconds 3), the bytes
# the terminal takes a frame (bench/terminal-bytes.py), the soak
# (200,000 frames of moire-soak, then ctest's valgrind run of it) and the hostile inputs (each
# run's time and peak, as the test of tests/tools/hostile.txt prints them), and moire-img line's
# memory on a long line (bench/line-memory.sh). Each one's output
# goes to a file of its own in a new folder, named at the end with each run's exit status. Run
# it on an idle machine: the figures are only as steady as the machine. The fuzzing and the web
# page take their own commands (see docs/performance.md). Exits 1 when any run failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

case "${1:-}" in -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
build=${1:-build}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
out=$(mktemp -d "${TMPDIR:-/tmp}/moire-measure.XXXXXX")

[ -f "$build/CMakeCache.txt" ] || cmake --preset default -B "$build" > /dev/null
cmake --build "$build" -j2 --target moire-bench moire moire-present-loop moire-frame-counter \
    moire-term-bytes moire-soak moire-img tools_tests || exit 1

failed=0
# run NAME COMMAND...: the command's output into NAME.txt, and its status on the summary.
run() {
    local name=$1 status
    shift
    echo "== $name: $*"
    "$@" > "$out/$name.txt" 2>&1
    status=$?
    echo "   exit $status, output in $out/$name.txt"
    [ "$status" -eq 0 ] || failed=1
}

run bench "$build/moire-bench" --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
run fps bench/fps.sh --build "$build" --rounds 5 --seconds 3
run terminal /usr/bin/python3 bench/terminal-bytes.py "$build" --seconds 10
# From data/, so that the demo reads the shipped font as under make demo.
run soak env -C data "$build/moire-soak" --frames 200000
run soak-valgrind ctest --test-dir "$build" -R '^soak\.valgrind$' -V
run hostile "$build/tests/tools_tests" --gtest_filter='Hostile.EveryInput*'
run line-memory bench/line-memory.sh "$build"

echo "measure.sh: outputs in $out"
exit "$failed"
