#!/usr/bin/env bash
# The demo as a person meets it: the real program under a virtual X server, real key presses
# and real screenshots.
#
#   tests/e2e/e2e.sh [BUILD]        BUILD holds the moire program (default: build)
#
# ctest --preset NAME -L e2e runs it on that preset's build. BUILD may be a sanitizer build:
# the X11 client libraries' own leaks are then suppressed (lsan.supp beside this script),
# everything else still counts. The demo runs against the SDL 1.2 that the dynamic linker
# finds: to test it on sdl12-compat, run
#   LD_LIBRARY_PATH=$(tests/support/sdl12-compat.sh build/sdl12-compat) \
#       ctest --preset default -L e2e
#
# Needs Xvfb, xdotool, xwd and ImageMagick (scripts/install-deps.sh installs them; without one
# it is skipped, status 77), and runs matchbox-window-manager when it is there (the harness,
# tests/support/harness.sh). Every process it starts it ends itself, by its own id.
# Screenshots and the programs' output go to a fresh folder; a failing run keeps it and prints
# its path. Ends with "N passed, M failed" and status 0 only when nothing failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
harness_name=e2e
# shellcheck source=tests/support/harness.sh
. "$root/tests/support/harness.sh"

build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
program="$build/moire"
font="$root/data/font8x8.ppm"
needs Xvfb xdotool xwd convert compare
[ -x "$program" ] || { note "no program at $program (build the moire target)"; exit 2; }

export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/tests/e2e/lsan.supp:print_suppressions=0"

work=$(mktemp -d "${TMPDIR:-/tmp}/moire-e2e.XXXXXX")
start_display || exit 1
sdl=$(ldd "$program" | awk '/libSDL-1.2/ { print $3 }')
note "X server $DISPLAY${window_manager:+, $window_manager}; SDL 1.2 from $sdl; files in $work"
read_scene_colours "$font" || exit 1

# ---- one run of the demo ----

# start NAME DIR [VAR=VALUE...]: the demo in DIR, with the options in demo_args, output to
# NAME.out and NAME.err. SIGINT and SIGTERM reach it as they would from a terminal (a
# background job of a script would otherwise start with SIGINT ignored).
demo_args=()
start() {
    local name=$1 dir=$2
    shift 2
    (cd "$dir" && exec env --default-signal=INT,TERM "$@" "$program" "${demo_args[@]}" \
        > "$work/$name.out" 2> "$work/$name.err" < /dev/null) &
    demo_pid=$!
}

# Waits for the 640 x 400 window, and a few frames, so that the first one is on the screen.
ready() { wait_window 10 0.3; }

# ---- the cases ----

case_moving_scene() {
    start scene "$root/data"
    ready || return
    # On a busy machine the first frame may reach the screen a little after the window.
    moving_in_one_palette scene 0.2 || return
    local p1=$palette
    # Neither space (a new pass, nothing reset) nor any other key ends it or stops the motion.
    # F7's key symbol has the low byte of space, F1's and the arrows' no code that acts.
    local key n=2
    for key in space a Return F1 Left 1 F7; do
        press "$key"
        sleep 0.2
        running || { fail "$key ended the demo"; return; }
        n=$((n + 1))
        shot "scene-$n"
        differ "scene-$((n - 1))" "scene-$n"
        scene_palette "scene-$n" && [ "$palette" = "$p1" ] || fail "after $key: not the same scene"
    done
    ends_with Escape 1
    [ ! -s "$work/scene.out" ] || fail "it wrote on standard output: $(head -c 200 "$work/scene.out")"
    [ ! -s "$work/scene.err" ] || fail "it wrote on standard error: $(head -c 200 "$work/scene.err")"
}

# Paced and in a window, as make demo runs it: the same scene, moving, and the same keys.
case_paced_window() {
    demo_args=(--fps 60 --window)
    start paced "$root/data"
    demo_args=()
    ready || return
    shot paced-1
    sleep 0.3
    shot paced-2
    scene_palette paced-1 && scene_palette paced-2 && differ paced-1 paced-2
    press space
    sleep 0.2
    running || { fail "space ended the paced demo"; return; }
    ends_with q 1
    [ ! -s "$work/paced.err" ] || fail "it wrote on standard error: $(head -c 200 "$work/paced.err")"
}

# Each quit key in a run of its own. Shift+q is the "Q" a person types; F2's key symbol has the
# low byte of Escape and so quits as well.
quit_with() {
    start "quit-$1" "$root/data"
    ready || return
    ends_with "$1" 1
}
case_quit_q() { quit_with q; }
case_quit_shift_q() { quit_with shift+q; }
case_quit_f2() { quit_with F2; }

case_no_font() {
    mkdir -p "$work/empty"
    start nofont "$work/empty"
    ready || return
    shot nofont
    [ "$(colours nofont)" = "#000000" ] || fail "frames without a font are not black"
    running || { fail "the demo ended without a key"; return; }
    ends_with Escape 1
    cmp -s "$work/nofont.out" <(printf 'IMG error\n') ||
        fail "standard output is not exactly 'IMG error': $(od -c "$work/nofont.out" | head -3)"
    [ ! -s "$work/nofont.err" ] || fail "it wrote on standard error: $(head -c 200 "$work/nofont.err")"
}

case_no_video_driver() {
    local status
    (cd "$root/data" && exec env SDL_VIDEODRIVER=nonexistent timeout -s KILL 10 "$program" \
        > "$work/nodriver.out" 2> "$work/nodriver.err" < /dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "status $status, not 1"
    [ "$(wc -l < "$work/nodriver.err")" -eq 1 ] && [ "$(wc -c < "$work/nodriver.err")" -gt 1 ] ||
        fail "standard error is not one line: $(head -c 300 "$work/nodriver.err")"
    grep -q '^moire: cannot set the 640x400 video mode: ..*$' "$work/nodriver.err" ||
        fail "standard error does not say why: $(head -c 300 "$work/nodriver.err")"
    [ ! -s "$work/nodriver.out" ] || fail "it wrote on standard output"
}

# ends_by_signal SIGNAL STATUS: sends SIGNAL to a running demo and expects it gone within two
# seconds with STATUS, having written nothing.
ends_by_signal() {
    local signal=$1 want=$2 status name=$3
    kill "-$signal" "$demo_pid"
    for _ in $(seq 100); do
        running || break
        sleep 0.02
    done
    if running; then
        fail "still running two seconds after SIG$signal"
        return 1
    fi
    wait "$demo_pid"
    status=$?
    demo_pid=""
    [ "$status" -eq "$want" ] || fail "SIG$signal ended it with status $status, not $want"
    [ ! -s "$work/$name.err" ] || fail "it wrote on standard error: $(head -c 200 "$work/$name.err")"
}

case_sigint() {
    start sigint "$root/data"
    ready || return
    ends_by_signal INT 130 sigint
}

case_sigterm() {
    start sigterm "$root/data"
    ready || return
    ends_by_signal TERM 143 sigterm
}

# The X server goes away under the running demo: it ends with status 1 and one line.
case_x_server_lost() {
    local status
    start_xvfb "$work" lost || { fail "no second X server"; return; }
    local lost_xvfb=$xvfb
    start lost "$root/data" DISPLAY="$xdisplay"
    sleep 1.5
    running || { fail "the demo ended before its X server went away"; return; }
    kill "$lost_xvfb"
    wait "$lost_xvfb" 2> /dev/null
    release "$lost_xvfb"
    for _ in $(seq 250); do
        running || break
        sleep 0.02
    done
    if running; then
        fail "still running five seconds after its X server went away"
        return
    fi
    wait "$demo_pid"
    status=$?
    demo_pid=""
    [ "$status" -eq 1 ] || fail "status $status, not 1"
    [ "$(wc -l < "$work/lost.err")" -eq 1 ] && grep -qx 'moire: lost the connection to the display' "$work/lost.err" ||
        fail "standard error is not the one line: $(head -c 300 "$work/lost.err")"
}

# No DISPLAY and no SDL_VIDEODRIVER: SDL would land on a driver that shows nothing (classic
# SDL on a text driver writing to the file, sdl12-compat on its offscreen driver). The demo
# says so in one line naming SDL_VIDEODRIVER, status 1.
case_no_display() {
    local status
    (cd "$root/data" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
        timeout -s KILL 10 "$program" > "$work/nodisplay.out" 2> "$work/nodisplay.err" < /dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "status $status, not 1"
    [ "$(wc -l < "$work/nodisplay.err")" -eq 1 ] && grep -q '^moire: no display.*SDL_VIDEODRIVER' "$work/nodisplay.err" ||
        fail "standard error is not one line naming SDL_VIDEODRIVER: $(head -c 300 "$work/nodisplay.err")"
    [ ! -s "$work/nodisplay.out" ] || fail "it wrote on standard output: $(head -c 100 "$work/nodisplay.out" | od -c | head -2)"
}

# A driver the user names is honoured, even one that shows nothing.
case_named_dummy_driver() {
    start dummy "$root/data" -u DISPLAY SDL_VIDEODRIVER=dummy
    sleep 1
    running || { fail "SDL_VIDEODRIVER=dummy was refused: $(head -c 200 "$work/dummy.err")"; return; }
    ends_by_signal TERM 143 dummy
}

run_case "scene moves, holds its colours, keeps running after space and other keys, Escape ends it" \
    case_moving_scene
run_case "--fps 60 --window: the scene moves in a window, space goes on, q ends it" \
    case_paced_window
run_case "q ends it with status 0 within a second" case_quit_q
run_case "Q (shift+q) ends it with status 0 within a second" case_quit_shift_q
run_case "F2 ends it with status 0 within a second" case_quit_f2
run_case "without font8x8.ppm: black frames, 'IMG error' once, Escape ends it" case_no_font
run_case "SDL_VIDEODRIVER=nonexistent: status 1 and one line on standard error" case_no_video_driver
run_case "SIGINT ends it through its tear-down with status 130" case_sigint
run_case "SIGTERM ends it through its tear-down with status 143" case_sigterm
run_case "its X server going away ends it with status 1 and one line" case_x_server_lost
run_case "no DISPLAY: status 1 and one line naming SDL_VIDEODRIVER" case_no_display
run_case "SDL_VIDEODRIVER=dummy is honoured" case_named_dummy_driver

cases_end
