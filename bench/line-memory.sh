#!/usr/bin/env bash
# Measures the peak memory of moire-img line: a line of 30 million points must stay under 64 MB,
# as a line of ten does (the baseline of the same run), since the points are written as they
# are stepped and never held.
#
#   bench/line-memory.sh [BUILD [OTHER]]
#
# BUILD is the build folder (default build). With OTHER, the moire-img of another build (an
# older one), that program is measured on the same lines and its output's SHA-256 compared with
# BUILD's: the points must be the same bytes. Prints one line a run: seconds, peak kB, exit
# status, the output's size and the start of its SHA-256. Exits 1 when the long line goes past
# 64 MB, a run fails, or the outputs differ.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

case "${1:-}" in -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
build=${1:-build}
other=${2:-}
peak_limit_kb=$((64 * 1024))
[ -x "$build/moire-img" ] || { echo "line-memory.sh: no $build/moire-img; build it first" >&2; exit 2; }
command -v /usr/bin/time > /dev/null || { echo "line-memory.sh: needs /usr/bin/time" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# measure PROGRAM LIMIT_KB X0 Y0 X1 Y1: one run; its SHA-256 in $work/sum.
measure() {
    local program=$1 limit=$2 seconds peak status bytes sum
    shift 2
    rm -f "$work/count"
    mkfifo "$work/count"
    wc -c < "$work/count" > "$work/bytes" &
    /usr/bin/time -f '%e %M %x' -o "$work/time" "$program" line "$@" 2> "$work/err" |
        tee "$work/count" | sha256sum | cut -c1-16 > "$work/sum"
    wait
    read -r seconds peak status < <(tail -n 1 "$work/time")
    bytes=$(cat "$work/bytes")
    sum=$(cat "$work/sum")
    printf '%6s s %8s kB  exit %s  %11s bytes  %s  %s line %s\n' "$seconds" "$peak" "$status" \
        "$bytes" "$sum" "$program" "$*"
    if [ "$status" != 0 ] || { [ -n "$limit" ] && [ "$peak" -gt "$limit" ]; }; then
        echo "   ^ missed a bound (want exit 0${limit:+ and at most $limit kB})"
        failed=1
    fi
}

for line in "0 0 10 1" "0 0 30000000 1" "-2147483648 5 -2146483648 -1000"; do
    read -r -a points <<< "$line"
    echo "== line $line"
    measure "$build/moire-img" "$peak_limit_kb" "${points[@]}"
    mine=$(cat "$work/sum")
    if [ -n "$other" ]; then
        measure "$other" "" "${points[@]}"
        if [ "$(cat "$work/sum")" != "$mine" ]; then
            echo "   ^ the points differ from $other's"
            failed=1
        fi
    fi
done
[ "$failed" -eq 0 ] && echo "line-memory.sh: every run within its bounds"
exit "$failed"
