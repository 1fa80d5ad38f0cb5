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
# Needs Xvfb, xdotool, xwd, ImageMagick and python3 (which sends the window manager's close
# request, close_window.py; scripts/install-deps.sh installs them; without one it is skipped,
# status 77), and runs matchbox-window-manager when it is there (the harness,
# tests/support/harness.sh). The picture on larger screens is looked at on X servers of
# 1920x1080 and 3840x2160 of its own, with matchbox for full screen and without any window
# manager for the windows' sizes (matchbox stretches every window to the screen). Every process it starts it ends itself, by its own id.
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
needs Xvfb xdotool xwd convert compare python3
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

# ---- the picture on the screens people have ----

# screen SIZE WM: the display of an X server of SIZE (started on first use, then kept) into
# the variable screen_display; WM "wm" runs matchbox-window-manager on it, "bare" none (matchbox
# stretches every window to the screen, so window sizes are measured without it).
declare -A screens
screen() {
    local key="$1-$2"
    if [ -z "${screens[$key]:-}" ]; then
        start_xvfb "$work" "screen-$key" 24 "$1" || { fail "no $1 X server"; return 1; }
        screens[$key]=$xdisplay
        if [ "$2" = wm ]; then
            command -v matchbox-window-manager > /dev/null || { fail "no window manager"; return 1; }
            DISPLAY=$xdisplay matchbox-window-manager -use_titlebar no > "$work/wm-$key.log" 2>&1 &
            own $!
            sleep 0.5
        fi
    fi
    screen_display=${screens[$key]}
}

# ask_to_close: sends every window of the demo the window manager's close request
# (WM_DELETE_WINDOW), as its close button or Alt+F4 would.
ask_to_close() {
    local id ids
    ids=$(xdotool search --name '^ORVA4018$' 2> /dev/null) || return 1
    for id in $ids; do python3 "$root/tests/e2e/close_window.py" "$id" || return 1; done
}

# shows NAME SIZE WM PLACE FACTOR PALETTE [OPTION...]: the demo with the options on a SIZE
# screen shows the picture at PLACE (WxH+X+Y) in FACTOR x FACTOR blocks and palette PALETTE (its
# first code), then ends with status 0 when asked to close.
shows() {
    local name=$1 size=$2 wm=$3 place=$4 factor=$5 want=$6
    shift 6
    screen "$size" "$wm" || return
    local -x DISPLAY=$screen_display
    demo_args=("$@")
    start "$name" "$root/data"
    demo_args=()
    wait_picture "$name" 10 || return
    picture_at "$name" "$place" "$factor"
    [ "$palette" = "$want" ] || fail "$name: palette $palette, not $want"
    closes_with_status_0 ask_to_close
}

# On sdl12-compat full screen is the sharp fill of the screen's height (its own stretching would
# blur the picture); on classic SDL the largest whole factor.
over_sdl2=""
[[ "$sdl" == *sdl12-compat* ]] && over_sdl2=1
case_full_screen_1920() {
    if [ -n "$over_sdl2" ]; then
        shows full-1920 1920x1080 wm 1728x1080+96+0 1 4 --palette 1
    else
        shows full-1920 1920x1080 wm 1280x800+320+140 2 4 --palette 1
    fi
}
case_full_screen_3840() {
    if [ -n "$over_sdl2" ]; then
        shows full-3840 3840x2160 wm 3456x2160+192+0 1 8 --palette 2
    else
        shows full-3840 3840x2160 wm 3200x2000+320+80 5 8 --palette 2
    fi
}
case_full_screen_fit_and_once() {
    shows fit-1920 1920x1080 wm 1728x1080+96+0 1 0 --scale fit --palette 0
    shows once-1920 1920x1080 wm 640x400+640+340 1 4 --scale 1 --palette 1
    shows thrice-3840 3840x2160 wm 1920x1200+960+480 3 0 --scale 3 --palette 0
}

# window_is NAME SIZE WXH [OPTION...]: --window with the options on a SIZE screen without a
# window manager is a window of WXH (where SDL put it: classic SDL at the top-left corner,
# sdl12-compat in the middle), filled by the picture in sharp blocks, and closes with status 0.
window_is() {
    local name=$1 size=$2 want=$3 factor
    shift 3
    screen "$size" bare || return
    local -x DISPLAY=$screen_display
    demo_args=(--window "$@")
    start "$name" "$root/data"
    demo_args=()
    the_window 10 || return
    [ "$(window_size "$window")" = "$want" ] ||
        fail "$name: a window of $(window_size "$window"), not $want"
    wait_picture "$name" 10 || return
    local x y
    read -r x y <<< "$(xdotool getwindowgeometry "$window" |
        sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')"
    factor=$((${want%x*} / 640))
    # sdl12-compat keeps the window where its first, small one stood, and with no window manager
    # to place it a large one runs off the screen: its picture is not all there to look at.
    if [ $((${x:-0} + ${want%x*})) -gt "${size%x*}" ] || [ $((${y:-0} + ${want#*x})) -gt "${size#*x}" ]; then
        note "$name: the window at ($x, $y) runs off the screen; its size alone is checked"
    else
        picture_at "$name" "$want+${x:-0}+${y:-0}" "$factor"
    fi
    closes_with_status_0 ask_to_close
}

case_window_sizes() {
    window_is window-1920 1920x1080 1280x800
    window_is window-once 1920x1080 640x400 --scale 1
    window_is window-thrice 3840x2160 1920x1200 --scale 3
    window_is window-3840 3840x2160 2560x1600
}

# sdl12-compat stretched the small mode over the screen, smoothed; now it fills as much of the
# screen as before, sharp.
case_compat_fills_sharp() {
    local compat
    compat=$("$root/tests/support/sdl12-compat.sh" "$build/sdl12-compat" 2> "$work/compat.err") || {
        note "sdl12-compat could not be unpacked, case not run: $(head -c 200 "$work/compat.err")"
        return
    }
    local -x LD_LIBRARY_PATH=$compat
    # SDL2 and the libraries it loads (D-Bus among them, some unloaded by exit) leave blocks of
    # their own behind that a sanitizer build would report as the demo's.
    local -x ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    shows compat-1920 1920x1080 wm 1728x1080+96+0 1 8 --palette 2
}
[ -z "$over_sdl2" ] || case_compat_fills_sharp() { note "on sdl12-compat already"; }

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
run_case "1920x1080 full screen: 1280x800 at (320, 140), 2x2 blocks, palette 1, closes with 0" \
    case_full_screen_1920
run_case "3840x2160 full screen: 3200x2000 at (320, 80), 5x5 blocks, palette 2, closes with 0" \
    case_full_screen_3840
run_case "--scale fit fills the height, --scale 1 is 640x400 in the middle, --scale 3" \
    case_full_screen_fit_and_once
run_case "--window: 1280x800 on 1920x1080, --scale 1 640x400; 2560x1600 and --scale 3 on 3840x2160" \
    case_window_sizes
run_case "on sdl12-compat full screen fills 1728x1080 of 1920x1080, sharp" case_compat_fills_sharp

cases_end
