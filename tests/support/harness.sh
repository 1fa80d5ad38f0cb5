# shellcheck shell=bash disable=SC2034,SC2154  # sets variables for its callers, reads their work
# Sourced by the scripts that run the demo under an X server of their own: the end-to-end tests
# (tests/e2e/), the install check (tests/install/) and the frame-rate measurement
# (bench/fps.sh). It starts the X server and the window manager, waits for the demo's window,
# presses keys, reads screenshots against the font's colours, and runs a script's cases.
#
# The caller sets harness_name (the start of its messages) and work (a folder for the X
# server's log and the screenshots), keeps the demo's process id in demo_pid, and may define
# at_end, which runs as the script exits. A caller may define note MESSAGE and fail MESSAGE
# after sourcing this; by default fail marks the running case failed (run_case counts it).
# Every process started here is ended as the script exits, by its own id: the demo with
# SIGKILL, then at_end, then the processes given to own, the last first.

harness_name=${harness_name:-harness}
demo_pid=""
owned=()

note() { echo "$harness_name: $*"; }
fail() {
    note "FAIL: $*"
    case_ok=0
}

# quiet LOG COMMAND...: runs the command with its output in LOG, shown when it fails.
quiet() {
    local log=$1
    shift
    "$@" > "$log" 2>&1 || { cat "$log"; return 1; }
}

# needs TOOL...: when a tool is not on the PATH, ends the script as skipped, status 77 (which
# ctest counts as a skip), saying which; with MOIRE_NO_SKIP set (as the CI sets it), as failed.
needs() {
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null && continue
        if [ -n "${MOIRE_NO_SKIP:-}" ]; then
            note "$tool is missing, and MOIRE_NO_SKIP lets no test be skipped"
            exit 1
        fi
        note "skipped: $tool is missing (scripts/install-deps.sh installs it)"
        exit 77
    done
}

# own PID: the process is ended (SIGTERM) as the script exits; release PID takes that back.
own() { owned+=("$1"); }
release() {
    local pid keep=()
    for pid in "${owned[@]}"; do
        [ "$pid" = "$1" ] || keep+=("$pid")
    done
    owned=("${keep[@]}")
}

harness_exit() {
    local i
    # A demo still running here has failed a case; it gets no chance to do more.
    if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2> /dev/null; then
        kill -KILL "$demo_pid" 2> /dev/null
        wait "$demo_pid" 2> /dev/null
    fi
    if declare -F at_end > /dev/null; then at_end; fi
    for ((i = ${#owned[@]} - 1; i >= 0; i--)); do
        kill "${owned[i]}" 2> /dev/null
        wait "${owned[i]}" 2> /dev/null
    done
}
trap harness_exit EXIT

# ---- the X server ----

# start_xvfb DIR NAME [DEPTH] [SIZE]: starts Xvfb with one screen of SIZE (default 640x400, the
# demo's picture), DEPTH bits deep (default 24), and owns it; -displayfd lets the server pick a
# free display and say which once it accepts clients. Sets xvfb (its process id) and xdisplay
# (":N"). Returns 1 when the server did not come up within 10 s; its log is DIR/NAME.log.
# XVFB_CORES, when set, pins the server to those cores (taskset -c).
start_xvfb() {
    local dir=$1 name=$2 depth=${3:-24} size=${4:-640x400} pin=()
    [ -n "${XVFB_CORES:-}" ] && pin=(taskset -c "$XVFB_CORES")
    "${pin[@]}" Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x$depth" \
        3> "$dir/$name.display" 2> "$dir/$name.log" &
    xvfb=$!
    own "$xvfb"
    for _ in $(seq 100); do
        [ -s "$dir/$name.display" ] && break
        kill -0 "$xvfb" 2> /dev/null || break
        sleep 0.1
    done
    [ -s "$dir/$name.display" ] || return 1
    xdisplay=":$(tr -d '[:space:]' < "$dir/$name.display")"
}

# start_display [DEPTH] [SIZE]: an X server as DISPLAY for the rest of the script, with
# matchbox-window-manager when it is installed, so that full-screen windows fill the screen as
# on a desktop (sdl12-compat's keeps its first size without one, and Wine takes seconds to
# close one). Sets window_manager to the manager's name, or empty. Returns 1 with a note when
# the server does not start.
# shellcheck disable=SC2120  # DEPTH is optional
start_display() {
    if ! start_xvfb "$work" xvfb "${1:-24}" "${2:-640x400}"; then
        note "Xvfb did not start; log in $work/xvfb.log"
        return 1
    fi
    DISPLAY=$xdisplay
    export DISPLAY
    window_manager=""
    if command -v matchbox-window-manager > /dev/null; then
        matchbox-window-manager -use_titlebar no > "$work/wm.log" 2>&1 &
        own $!
        window_manager=matchbox-window-manager
    fi
}

# ---- the demo ----

running() { kill -0 "$demo_pid" 2> /dev/null; }

# wait_window SECONDS SETTLE: waits up to SECONDS for the demo's 640 x 400 window (set-up makes
# a 256 x 256 one first), then SETTLE seconds more, so that the first frame is on the screen.
wait_window() {
    local id geometry
    for _ in $(seq $(($1 * 10))); do
        running || { fail "the demo ended during set-up"; return 1; }
        for id in $(xdotool search --name '^ORVA4018$' 2> /dev/null); do
            geometry=$(xdotool getwindowgeometry "$id" 2> /dev/null | grep -o '[0-9]*x[0-9]*$')
            if [ "$geometry" = 640x400 ]; then
                sleep "$2"
                return 0
            fi
        done
        sleep 0.1
    done
    fail "no 640x400 window named ORVA4018 within $1 s"
    return 1
}

# press KEY: holds the key for a moment. A press and its release inside one poll of the
# keyboard leave no key at all, as with a real keyboard tapped faster than a frame.
press() {
    xdotool keydown "$1" && sleep 0.15 && xdotool keyup "$1"
}

# ends_with KEY SECONDS: holds KEY down and expects the demo gone within SECONDS, status 0.
ends_with() {
    local key=$1 status
    xdotool keydown "$key"
    for _ in $(seq $(($2 * 50))); do
        running || break
        sleep 0.02
    done
    xdotool keyup "$key"
    if running; then
        fail "still running $2 s after $key"
        return 1
    fi
    wait "$demo_pid"
    status=$?
    demo_pid=""
    [ "$status" -eq 0 ] || fail "$key ended it with status $status, not 0"
}

# ---- what a screenshot should hold ----

# Colours of the 8 x 8 cell of a code in FONT (16 cells a row), black left out: black is
# transparent.
cell_colours() {
    local font=$1 code=$2
    convert "$font" -crop "8x8+$((8 * (code % 16)))+$((8 * (code / 16)))" +repage \
        -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | grep -vx '#000000' | sort -u
}

# read_scene_colours FONT: sets frame_colour (the logo frame's '|' glyph), palette_colours
# (the tile colours of each palette, by its first code) and font_colours (all of the font's). Returns 1 with a note when the font
# does not give one frame colour.
read_scene_colours() {
    local font=$1 first c
    frame_colour=$(cell_colours "$font" 124)
    declare -gA palette_colours
    for first in 0 4 8; do
        palette_colours[$first]=$(for c in $first $((first + 1)) $((first + 2)); do
            cell_colours "$font" "$c"
        done | sort -u)
    done
    # Every colour of the font, black included: what a sharp picture is made of.
    font_colours=$(convert "$font" -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort -u)
    [ "$(echo "$frame_colour" | wc -l)" -eq 1 ] && [ -n "$frame_colour" ] && return 0
    note "cannot read the '|' glyph's colour from $font"
    return 1
}

# shot NAME: the whole X screen as work/NAME.png.
shot() {
    xwd -root -silent | convert xwd:- "png:$work/$1.png"
}

# colours NAME: the colours of work/NAME.png, one a line.
colours() {
    convert "$work/$1.png" -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort -u
}

# scene_palette NAME: the screenshot holds the logo frame's colour and every tile colour of one
# palette; sets palette to that palette's first code.
scene_palette() {
    local have first
    palette=""
    have=$(colours "$1")
    grep -qx "$frame_colour" <<< "$have" || { fail "$1: no logo frame colour $frame_colour"; return 1; }
    for first in 0 4 8; do
        if [ -z "$(comm -23 <(echo "${palette_colours[$first]}") <(echo "$have"))" ]; then
            palette=$first
            return 0
        fi
    done
    fail "$1: the tile colours of no palette are all there (has: ${have//$'\n'/ })"
    return 1
}

differ() {
    local pixels
    pixels=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)
    [ "$pixels" != 0 ] || fail "$1 and $2 are the same picture: nothing moves"
}

# moving_in_one_palette NAME PAUSE: waits (up to 5 s) for a first screenshot NAME-1 with colour
# in it, takes NAME-2 PAUSE seconds later, and holds that both show the scene in one and the same
# palette and that they differ. Returns 1 when either shows no scene.
moving_in_one_palette() {
    local name=$1 pause=$2 first _
    for _ in $(seq 50); do
        shot "$name-1"
        [ "$(colours "$name-1")" != "#000000" ] && break
        sleep 0.1
    done
    sleep "$pause"
    shot "$name-2"
    scene_palette "$name-1" || return 1
    first=$palette
    scene_palette "$name-2" || return 1
    [ "$palette" = "$first" ] || fail "the palette changed while running ($first, then $palette)"
    differ "$name-1" "$name-2"
}

# ---- the picture on a larger screen ----

# wait_picture NAME SECONDS: takes screenshots work/NAME.png until one shows colour, for up to
# SECONDS. Returns 1, failing, when none does.
wait_picture() {
    local _
    for _ in $(seq $(($2 * 5))); do
        running || { fail "$1: the demo ended before it showed a picture"; return 1; }
        shot "$1"
        [ "$(colours "$1")" != "#000000" ] && { sleep 0.3; shot "$1"; return 0; }
        sleep 0.2
    done
    fail "$1: no picture within $2 s"
    return 1
}

# picture_at NAME WxH+X+Y FACTOR: the screenshot work/NAME.png shows the picture at that place
# and size and nothing outside it (black), the picture reaching each of its four edges, every
# FACTOR x FACTOR block of it one colour (FACTOR 1: no check), in the colours of one palette
# (sets palette, as scene_palette does).
picture_at() {
    local name=$1 place=$2 factor=$3 w h x y outside edge
    IFS='x+' read -r w h x y <<< "$place"
    convert "$work/$name.png" -crop "$place" +repage "$work/$name-picture.png"
    outside=$(convert "$work/$name.png" -fill black -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))" \
        -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort -u)
    [ "$outside" = "#000000" ] || fail "$name: colour outside $place (${outside//$'\n'/ })"
    for edge in "${w}x2+0+0" "${w}x2+0+$((h - 2))" "2x${h}+0+0" "2x${h}+$((w - 2))+0"; do
        [ "$(convert "$work/$name-picture.png" -crop "$edge" +repage -unique-colors -depth 8 txt:- |
            grep -o '#[0-9A-F]\{6\}' | sort -u)" != "#000000" ] ||
            fail "$name: the picture does not reach its edge $edge of $place"
    done
    if [ "$factor" -gt 1 ]; then
        # Sampled down to one pixel a block and back up, a picture of sharp blocks is itself.
        local differing
        differing=$(convert "$work/$name-picture.png" -sample "$((w / factor))x$((h / factor))!" \
            -sample "${w}x${h}!" "$work/$name-blocks.png" &&
            compare -metric AE "$work/$name-picture.png" "$work/$name-blocks.png" null: 2>&1)
        [ "$differing" = 0 ] ||
            fail "$name: $differing pixels differ from $factor x $factor blocks of one colour"
    fi
    scene_palette "$name-picture"
    # Sharp: no colour that the font does not have (a smoothed picture blends them).
    local foreign
    foreign=$(comm -23 <(colours "$name-picture") <(echo "$font_colours"))
    [ -z "$foreign" ] || fail "$name: colours the font does not have (${foreign//$'\n'/ }): blurred?"
}

# window_size ID: the window's size, WxH.
window_size() {
    xdotool getwindowgeometry "$1" 2> /dev/null | grep -o '[0-9]*x[0-9]*$'
}

# the_window SECONDS: sets window to the id of the demo's window once it has left its first
# 256 x 256 size, waiting up to SECONDS (then 0.3 s more, for its first frames).
the_window() {
    local id size
    window=""
    for _ in $(seq $(($1 * 10))); do
        running || { fail "the demo ended during set-up"; return 1; }
        for id in $(xdotool search --name '^ORVA4018$' 2> /dev/null); do
            size=$(window_size "$id")
            if [ -n "$size" ] && [ "$size" != 256x256 ] && [ "$size" != 1x1 ]; then
                window=$id
                sleep 0.3
                return 0
            fi
        done
        sleep 0.1
    done
    fail "no window named ORVA4018 within $1 s"
    return 1
}

# closes_with_status_0 HOW...: runs HOW (a command that asks the demo's window to close) and
# expects the demo gone within three seconds, status 0.
closes_with_status_0() {
    local status
    "$@" || { fail "could not ask the window to close ($*)"; return 1; }
    for _ in $(seq 150); do
        running || break
        sleep 0.02
    done
    if running; then
        fail "still running 3 s after its close request"
        return 1
    fi
    wait "$demo_pid"
    status=$?
    demo_pid=""
    [ "$status" -eq 0 ] || fail "the close request ended it with status $status, not 0"
}

# ---- the cases ----

passed=0
failed=0
# run_case NAME FUNCTION: runs one case, which fails through fail(); a demo it left running is
# killed (then after_kill runs, when the caller has one). Counts into passed and failed.
run_case() {
    case_ok=1
    "$2"
    if [ -n "$demo_pid" ]; then
        kill -KILL "$demo_pid" 2> /dev/null
        wait "$demo_pid" 2> /dev/null
        demo_pid=""
        if declare -F after_kill > /dev/null; then after_kill; fi
    fi
    if [ "$case_ok" -eq 1 ]; then
        passed=$((passed + 1))
        note "ok   $1"
    else
        failed=$((failed + 1))
        note "FAILED $1"
    fi
}

# cases_end: the summary line; keeps work when a case failed, else removes it. Status 0 only
# when no case failed.
cases_end() {
    if [ "$failed" -eq 0 ]; then
        rm -rf "$work"
    else
        note "screenshots and output of this run kept in $work"
    fi
    echo "$harness_name: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
