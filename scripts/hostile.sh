#!/usr/bin/env bash
# Measures moire-img on the hostile inputs of tests/tools/hostile.txt (the table the test suite
# reads too): each must end within a time limit and under 64 MB peak, with the status the table
# gives and the reason on standard error. A tiny good file is measured first, as the baseline
# of the same run.
#
#   scripts/hostile.sh [BUILD [SECONDS]]
#
# BUILD is the build folder (default build); SECONDS the time limit (default 1; give 5 for a
# sanitizer build). Prints one line a run: seconds, peak kB, exit status, the message. Exits 1
# when any run misses a bound: its time, its memory, its status, its reason, or standard output
# left empty.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

case "${1:-}" in -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
build=${1:-build}
limit=${2:-1}
program="$build/moire-img"
table=tests/tools/hostile.txt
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

# The field without the spaces around it.
trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    printf '%s' "${s%"${s##*[![:space:]]}"}"
}

# fill BYTE COUNT: COUNT copies of BYTE (written as in the table) on standard output.
fill() {
    local byte
    byte=$(printf '%b' "$1")
    # A NUL byte does not survive the command substitution: it is what /dev/zero gives.
    if [ -z "$byte" ]; then head -c "$2" /dev/zero; else head -c "$2" /dev/zero | tr '\0' "$byte"; fi
}

# endless HEAD FILL: HEAD, then FILL without end, until the reader goes.
endless() {
    printf '%b' "$1"
    while fill "$2" 65536; do :; done
}

failed=0
# measure EXPECTED_STATUS REASON INPUT ARGUMENT...: moire-img ARGUMENT... INPUT OUT, its
# standard input the script's; for status 1 the message must hold REASON.
measure() {
    local want=$1 reason=$2 input=$3 stats seconds peak status message
    shift 3
    /usr/bin/time -f '%e %M %x' -o "$work/time" "$program" "$@" "$input" "$work/out.ppm" \
        > "$work/stdout" 2> "$work/err"
    stats=$(tail -n 1 "$work/time")
    read -r seconds peak status <<< "$stats"
    message=$(head -n 1 "$work/err")
    printf '%6s s %8s kB  exit %s  %-9s %s\n' "$seconds" "$peak" "$status" "${*: -1}" \
        "${message:-(no message)}"
    if { [ "$want" != "*" ] && [ "$status" != "$want" ]; } || [ "$peak" -gt "$peak_limit_kb" ] ||
        { [ "$want" = 1 ] && [[ $message != *"$reason"* ]]; } ||
        [ -s "$work/stdout" ] || awk -v s="$seconds" -v l="$limit" 'BEGIN { exit !(s > l) }'; then
        echo "   ^ missed a bound (want exit $want${reason:+, "$reason"}, nothing on standard output, at most $limit s and $peak_limit_kb kB)"
        failed=1
    fi
}

printf 'P5 2 1 255\n\x07\x08' > "$work/good.pgm"
echo "== baseline: a tiny good file"
measure 0 "" "$work/good.pgm" load < /dev/null
mkfifo "$work/fifo"
while IFS='|' read -r -u 3 fault command input head filler count status reason; do
    fault=$(trim "$fault")
    case "$fault" in '' | '#'*) continue ;; esac
    input=$(trim "$input") head=$(trim "$head") filler=$(trim "$filler")
    count=$(trim "$count") status=$(trim "$status") reason=$(trim "$reason")
    read -r -a args <<< "$command"
    echo "== $fault"
    case "$input" in
        file)
            { printf '%b' "$head"; [ -z "$count" ] || fill "$filler" "$count"; } > "$work/input"
            measure "$status" "$reason" "$work/input" "${args[@]}" < /dev/null
            ;;
        device) measure "$status" "$reason" "$head" "${args[@]}" < /dev/null ;;
        fifo)
            endless "$head" "$filler" > "$work/fifo" 2> /dev/null &
            writer=$!
            measure "$status" "$reason" "$work/fifo" "${args[@]}" < /dev/null
            kill "$writer" 2> /dev/null
            wait "$writer" 2> /dev/null
            writer=
            ;;
        stdin) measure "$status" "$reason" - "${args[@]}" < <(endless "$head" "$filler" 2> /dev/null) ;;
        *) echo "hostile.sh: $table: unknown input '$input'" >&2; exit 2 ;;
    esac
done 3< "$table"
[ "$failed" -eq 0 ] && echo "hostile.sh: every run within its bounds"
exit "$failed"
