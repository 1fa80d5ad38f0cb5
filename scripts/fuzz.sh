#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs them one after another.
#
#   scripts/fuzz.sh [--seeds-only] [SECONDS] [HARNESS...]
#
# SECONDS (default 60) is the time each harness runs. --seeds-only runs every harness once
# over its seed corpus and stops: a quick regression check. The seeds are in fuzz/corpus/pnm/
# for the PNM harnesses (load, parse), in fuzz/corpus/<harness>/ for the others.
# HARNESS names pick harnesses (load, parse, text); the default is all of them. The build is
# the fuzz preset's, build-fuzz/ (ctest --preset fuzz is --seeds-only). New inputs go to
# fuzz/corpus-work/<harness>/, crashes and each run's log to fuzz/artifacts/; neither is
# committed. Each run ends with a line of its executions, coverage, corpus size and findings.
# A finding makes the script exit 1. The harnesses run with a pixel budget of 2^12, so any
# single allocation above MALLOC_LIMIT_MB (default 8) megabytes is a finding too: an input that
# makes a reader allocate beyond what its budget allows.
set -euo pipefail
cd "$(dirname "$0")/.."

seeds_only=0
seconds=60
harnesses=()
for arg in "$@"; do
    case "$arg" in
        --seeds-only) seeds_only=1 ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        ''|*[!0-9]*) harnesses+=("$arg") ;;
        *) seconds="$arg" ;;
    esac
done
if [ ${#harnesses[@]} -eq 0 ]; then
    for f in fuzz/fuzz_*.cpp; do
        stem=$(basename "$f" .cpp)
        harnesses+=("${stem#fuzz_}")
    done
fi

build="build-fuzz"
malloc_limit=${MALLOC_LIMIT_MB:-8}
targets=()
for h in "${harnesses[@]}"; do
    [ -f "fuzz/fuzz_$h.cpp" ] || { echo "fuzz.sh: no harness '$h'" >&2; exit 2; }
    targets+=("fuzz-$h")
done

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "${JOBS:-2}" --target "${targets[@]}"
if [ "$seeds_only" -eq 1 ]; then
    # The seed runs are the fuzz build's tests.
    exec ctest --preset fuzz -j "${JOBS:-2}" -R "^fuzz\.($(IFS='|'; echo "${harnesses[*]}"))\$"
fi

status=0
for h in "${harnesses[@]}"; do
    program="$build/fuzz-$h"
    case "$h" in
        load | parse) seeds=fuzz/corpus/pnm ;;
        *) seeds="fuzz/corpus/$h" ;;
    esac
    work="fuzz/corpus-work/$h"
    log="fuzz/artifacts/$h.log"
    mkdir -p "$work" fuzz/artifacts
    echo "== $h: $seconds s"
    found=0
    "$program" -max_total_time="$seconds" -print_final_stats=1 \
        -malloc_limit_mb="$malloc_limit" -rss_limit_mb=1024 \
        -artifact_prefix="fuzz/artifacts/$h-" "$work" "$seeds" 2>&1 | tee "$log" || found=1
    # The last status line holds the coverage; the final statistics the execution count.
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    echo "== $h: ${execs:-?} executions (limit $seconds s), ${cov:-no coverage line}," \
        "corpus $(find "$work" -type f | wc -l) files, $([ $found -eq 0 ] && echo "no finding" ||
        echo "FINDING (see $log)")"
    [ $found -eq 0 ] || status=1
done
exit "$status"
