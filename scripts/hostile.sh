#!/usr/bin/env bash
# Measures moire-img on hostile inputs: each must end within a time limit and under 64 MB
# peak, with exit 1 and the reason on standard error (exit 0 for the few that hold a small
# image). A tiny good file is measured first, as the baseline of the same run.
#
#   scripts/hostile.sh [BUILD [SECONDS]]
#
# BUILD is the build folder (default build); SECONDS the time limit (default 1; give 5 for a
# sanitizer build). Prints one line a run: seconds, peak kB, exit status, the message. Exits 1
# when any run misses a bound.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

build=${1:-build}
limit=${2:-1}
program="$build/moire-img"
peak_limit_kb=$((64 * 1024))
[ -x "$program" ] || { echo "hostile.sh: no $program; build it first" >&2; exit 2; }
command -v /usr/bin/time > /dev/null || { echo "hostile.sh: needs /usr/bin/time" >&2; exit 2; }

work=$(mktemp -d)
writer=
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    [ -n "$writer" ] && kill "$writer" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

printf 'P5 2 1 255\n\x07\x08' > "$work/good.pgm"
printf 'P6\n46340 46340\n255\n' > "$work/p6.ppm"
printf 'P1\n46340 46340\n' > "$work/p1.pbm"
printf 'P4\n46340 46340\n' > "$work/p4.pbm"
printf 'P5\n46340 46340\n255\n' > "$work/p5.pgm"
printf 'P5\n46340 46340\n65535\n' > "$work/p5-16.pgm"
printf 'P2\n46340 46340\n0\n' > "$work/p2.pgm"
printf 'P3\n46340 46340\n0\n' > "$work/p3.ppm"
printf 'IMG{P3\n46340 46340\n255\n' > "$work/img.txt"
{ printf 'P5\n12000 12000\n255\n'; head -c $((12000 * 12000 / 8)) /dev/zero | tr '\0' '\021'; } \
    > "$work/eighth.pgm"
# Two bytes a sample: 10 MB is less than a third of the 32 MB raster.
{ printf 'P5\n4000 4000\n65535\n'; head -c 10000000 /dev/zero | tr '\0' '\021'; } \
    > "$work/third16.pgm"
{ printf 'P6\n# '; head -c $((3 << 20)) /dev/zero | tr '\0' x; } > "$work/comment.ppm"

failed=0
# measure EXPECTED_STATUS COMMAND INPUT
measure() {
    local want=$1 command=$2 input=$3 stats seconds peak status message
    /usr/bin/time -f '%e %M %x' -o "$work/time" "$program" "$command" "$input" "$work/out.ppm" \
        > /dev/null 2> "$work/err"
    stats=$(tail -n 1 "$work/time")
    read -r seconds peak status <<< "$stats"
    message=$(head -n 1 "$work/err")
    printf '%6s s %8s kB  exit %s  %-9s %s\n' "$seconds" "$peak" "$status" "$command" \
        "${message:-(no message)}"
    if [ "$status" != "$want" ] || [ "$peak" -gt "$peak_limit_kb" ] ||
        awk -v s="$seconds" -v l="$limit" 'BEGIN { exit !(s > l) }'; then
        echo "   ^ missed a bound (want exit $want, at most $limit s and $peak_limit_kb kB)"
        failed=1
    fi
}

echo "== baseline: a tiny good file"
measure 0 load "$work/good.pgm"
for f in p6.ppm p1.pbm p4.pbm p5.pgm p5-16.pgm p2.pgm p3.ppm eighth.pgm third16.pgm comment.ppm; do
    echo "== $f"
    measure 1 load "$work/$f"
    measure 1 parse "$work/$f"
done
echo "== img.txt"
measure 1 from-text "$work/img.txt"
echo "== /dev/zero"
measure 1 load /dev/zero
measure 1 parse /dev/zero
echo "== standard input: a pipe from /dev/zero, then a raw header followed by zeros"
measure 1 load - < <(cat /dev/zero)
measure 1 parse - < <(cat /dev/zero)
measure 0 load - < <(printf 'P5 2 1 255\n'; cat /dev/zero)
measure 0 parse - < <(printf 'P5 2 1 255\n'; cat /dev/zero)
echo "== standard input: IMG text from yes (no header ever), then a header and endless lines"
measure 1 from-text - < <(yes)
measure 1 from-text - < <(printf 'IMG{\nP3\n2 2\n255\n'; yes)
echo "== a FIFO whose writer sends a comment without end and never closes"
mkfifo "$work/fifo"
for command in load parse; do
    { printf 'P6\n# '; while :; do head -c 65536 /dev/zero | tr '\0' x || break; done; } \
        > "$work/fifo" 2> /dev/null &
    writer=$!
    measure 1 "$command" "$work/fifo"
    kill "$writer" 2> /dev/null
    wait "$writer" 2> /dev/null
    writer=
done
[ "$failed" -eq 0 ] && echo "hostile.sh: every run within its bounds"
exit "$failed"
