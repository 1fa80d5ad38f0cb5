#!/usr/bin/env bash
# Frame rate of the real demo as a user sees it, against a bare SDL 1.2 presentation loop
# measured in the same run, on classic SDL 1.2 and on sdl12-compat.
#
#   bench/fps.sh [--build DIR] [--demo PROGRAM] [--before PROGRAM] [--seconds S]
#                [--rounds N] [--depth D] [--size WxH] [--cores P:X] [--no-compat]
#                [--demo-args "ARGS"]
#
# Starts its own Xvfb (a screen of WxH, default 640x400, D bits deep, default 24; a free
# display picked with -displayfd) with matchbox-window-manager when it is installed (so that
# sdl12-compat's full-screen window fills the screen as on a desktop), then runs, N rounds
# (default 3), interleaved: the bare loop (DIR/moire-present-loop, presenting a ready frame of
# the screen's size at that size) and the demo (PROGRAM, default DIR/moire, run from data/)
# for S seconds each (default 4), on classic SDL and on sdl12-compat (unpacked by
# tests/support/sdl12-compat.sh into DIR/sdl12-compat; --no-compat skips it). --cores P:X pins
# the programs measured to cores P and the X server to cores X (taskset -c lists, e.g. 8:9),
# so that the machine's other work disturbs them less. --before adds a third program in each round, another build of the demo, to compare.
# The demo runs unpaced, as it does by default; --demo-args gives it options, e.g. "--fps 60"
# to measure the pace it keeps. Frames are counted by DIR/libmoire-frame-counter.so in front
# of SDL_UpdateRect and SDL_Flip, so the demo runs unchanged, together with the page faults
# after the first frame.
# Every process started here is ended by its own id. Prints every run (frames a second, page
# faults a frame) and, per implementation, the median frame rates, their ratio demo / bare, and
# the median of each round's own demo / bare.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=build
demo=""
before=""
seconds=4
rounds=3
depth=24
size=640x400
cores=""
compat=1
demo_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift ;;
        --demo) demo=$2; shift ;;
        --before) before=$2; shift ;;
        --seconds) seconds=$2; shift ;;
        --rounds) rounds=$2; shift ;;
        --depth) depth=$2; shift ;;
        --size) size=$2; shift ;;
        --cores) cores=$2; shift ;;
        --no-compat) compat=0 ;;
        --demo-args) read -r -a demo_args <<< "$2"; shift ;;
        -h | --help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "fps.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
case "$build" in /*) ;; *) build="$root/$build" ;; esac
[[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || { echo "fps.sh: --size wants WxH, not '$size'" >&2; exit 2; }
pin=()
if [ -n "$cores" ]; then
    [[ "$cores" == *:* ]] || { echo "fps.sh: --cores wants P:X, not '$cores'" >&2; exit 2; }
    pin=(taskset -c "${cores%%:*}")
    export XVFB_CORES=${cores#*:}
fi
demo=${demo:-$build/moire}
case "$demo" in /*) ;; *) demo="$PWD/$demo" ;; esac
whats=(bare demo)
if [ -n "$before" ]; then
    case "$before" in /*) ;; *) before="$PWD/$before" ;; esac
    [ -x "$before" ] || { echo "fps.sh: no program at $before" >&2; exit 2; }
    whats+=(before)
fi
bare="$build/moire-present-loop"
counter="$build/libmoire-frame-counter.so"
for f in "$demo" "$bare" "$counter"; do
    [ -e "$f" ] || { echo "fps.sh: $f is missing (build moire, moire-present-loop, moire-frame-counter)" >&2; exit 2; }
done

impls=(classic)
declare -A libpath=([classic]="")
if [ "$compat" -eq 1 ]; then
    libpath[compat]=$("$root/tests/support/sdl12-compat.sh" "$build/sdl12-compat") || exit 1
    impls+=(compat)
fi

harness_name=fps.sh
# shellcheck source=tests/support/harness.sh
. "$root/tests/support/harness.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/moire-fps.XXXXXX")
at_end() { rm -rf "$work"; }
start_display "$depth" "$size" || { cat "$work/xvfb.log" >&2; exit 1; }
# The window manager settles before the first run.
[ -z "$window_manager" ] || sleep 0.5
echo "fps.sh: Xvfb $DISPLAY $size at depth $depth${window_manager:+, $window_manager}${cores:+, cores $cores};" \
    "$rounds rounds of $seconds s"

# measure IMPL WHAT: one run; prints its frame rate and its page faults a frame.
measure() {
    local impl=$1 what=$2 program dir frames secs faults
    local args=()
    rm -f "$work/count"
    case "$what" in
        bare) program=$bare; dir=$work; args=(--size "$size") ;;
        demo) program=$demo; dir="$root/data"; args=("${demo_args[@]}") ;;
        before) program=$before; dir="$root/data" ;;
    esac
    (cd "$dir" && exec "${pin[@]}" env LD_LIBRARY_PATH="${libpath[$impl]}" LD_PRELOAD="$counter" \
        MOIRE_FRAME_COUNT="$work/count" "$program" "${args[@]}" > "$work/out" 2>&1 < /dev/null) &
    demo_pid=$!
    sleep "$seconds"
    kill -TERM "$demo_pid" 2> /dev/null
    for _ in $(seq 20); do running || break; sleep 0.05; done
    kill -KILL "$demo_pid" 2> /dev/null
    wait "$demo_pid" 2> /dev/null
    demo_pid=""
    read -r frames secs faults < "$work/count" 2> /dev/null || { echo "0 0"; return; }
    awk -v f="$frames" -v s="$secs" -v p="$faults" \
        'BEGIN { printf "%.0f %.2f\n", (s > 0 ? (f - 1) / s : 0), (f > 1 ? p / (f - 1) : 0) }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A results ratios round_fps
for round in $(seq "$rounds"); do
    for impl in "${impls[@]}"; do
        for what in "${whats[@]}"; do
            read -r fps faults <<< "$(measure "$impl" "$what")"
            if [ "$fps" = 0 ]; then
                # A run that showed no frame (the program did not start in time) counts for
                # nothing, neither here nor in this round's ratios.
                printf 'round %d  %-7s %-6s showed no frame\n' "$round" "$impl" "$what"
                continue
            fi
            results[$impl.$what]+="$fps "
            round_fps[$what]=$fps
            printf 'round %d  %-7s %-6s %8s frames/s  %6s page faults/frame\n' "$round" "$impl" \
                "$what" "$fps" "$faults"
        done
        # The same round's runs, next to one another in time: their ratio is the least
        # disturbed by the machine's other work.
        if [ -n "${round_fps[bare]:-}" ] && [ -n "${round_fps[demo]:-}" ]; then
            ratios[$impl]+="$(awk -v d="${round_fps[demo]}" -v b="${round_fps[bare]}" 'BEGIN { printf "%.3f", d / b }') "
        fi
        round_fps=()
    done
done

echo "fps.sh: medians ($size, depth $depth)"
for impl in "${impls[@]}"; do
    b=$(tr ' ' '\n' <<< "${results[$impl.bare]}" | grep . | median)
    d=$(tr ' ' '\n' <<< "${results[$impl.demo]}" | grep . | median)
    r=$(tr ' ' '\n' <<< "${ratios[$impl]:-}" | grep . | median)
    awk -v i="$impl" -v b="$b" -v d="$d" -v r="${r:-0}" \
        'BEGIN { printf "%-7s bare %8.0f  demo %8.0f  demo/bare %.2f (median of the rounds %.2f)\n", i, b, d, (b > 0 ? d / b : 0), r }'
    if [ -n "$before" ]; then
        o=$(tr ' ' '\n' <<< "${results[$impl.before]}" | grep . | median)
        awk -v i="$impl" -v b="$b" -v d="$d" -v o="$o" \
            'BEGIN { printf "%-7s before %6.0f  before/bare %.2f  demo/before %.2f\n", i, o, (b > 0 ? o / b : 0), (o > 0 ? d / o : 0) }'
    fi
done
