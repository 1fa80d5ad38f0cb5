#!/usr/bin/env bash
# The Windows programs as a person meets them, under Wine, a virtual X server and a window
# manager: the demo's scene, keys and output files, the picture on a 1920 x 1080 desktop (a
# Wine virtual desktop in a prefix of its own, wine-desktop/) and its close request, and the
# tools' bytes against Linux's.
#
#   tests/e2e/windows.sh [WINDOWS_BUILD] [LINUX_BUILD]
#
# WINDOWS_BUILD (default build-windows) is what make windows made: the programs in its cmake/
# folder, its Wine prefix in wine/ (tests/support/wine.sh). LINUX_BUILD (default build) holds the
# Linux moire-shot whose frames the Windows one must equal byte for byte. Each demo run gets a
# folder of its own holding moire.exe (and the font, unless the case is about its absence), as
# an unzipped download would: SDL's entry wrapper writes stdout.txt and stderr.txt beside the
# program. Every process started here is ended by its own id, and the prefix's Wine server
# at the end. Ends with "N passed, M failed" and status 0 only when nothing failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
harness_name=windows-e2e
# shellcheck source=tests/support/harness.sh
. "$root/tests/support/harness.sh"

winbuild=${1:-build-windows}
linbuild=${2:-build}
case "$winbuild" in /*) ;; *) winbuild="$root/$winbuild" ;; esac
case "$linbuild" in /*) ;; *) linbuild="$root/$linbuild" ;; esac
bin="$winbuild/cmake"
font="$root/data/font8x8.ppm"
wine=("$root/tests/support/wine.sh" "$winbuild/wine")
needs Xvfb xdotool xwd convert compare wine
for f in "$bin/moire.exe" "$bin/moire-shot.exe" "$bin/moire-img.exe" "$linbuild/moire-shot"; do
    [ -e "$f" ] || { note "$f is missing (make windows, make build)"; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/moire-windows-e2e.XXXXXX")
# The Windows processes of this prefix, should one outlive the loader that was killed.
at_end() {
    WINEPREFIX="$winbuild/wine" wineserver -k 2> /dev/null
    [ ! -e "$winbuild/wine-desktop" ] || WINEPREFIX="$winbuild/wine-desktop" wineserver -k 2> /dev/null
}
# A demo killed under Wine leaves its wineserver to end as well.
after_kill() { at_end; }

read_scene_colours "$font" || exit 1
start_display || exit 1
# The prefix is made before the first timed case (about 10 s the first time).
"${wine[@]}" "$bin/moire-img.exe" --version > "$work/version.txt" 2>&1 ||
    { note "moire-img.exe --version did not run under Wine: $(head -c 300 "$work/version.txt")"; exit 1; }
note "X server $DISPLAY${window_manager:+, $window_manager}; $(wine --version); files in $work"

# ---- one run of the demo ----

# start NAME [--no-font] [VAR=VALUE...] [-- ARGUMENT...]: moire.exe in the folder work/NAME,
# with the font unless --no-font, the environment additions and the program's arguments.
start() {
    local name=$1 dir="$work/$1" env=() args=()
    shift
    mkdir -p "$dir"
    cp "$bin/moire.exe" "$dir/"
    if [ "${1:-}" = --no-font ]; then
        shift
    else
        cp "$font" "$dir/"
    fi
    while [ $# -gt 0 ] && [ "$1" != -- ]; do env+=("$1"); shift; done
    [ "${1:-}" = -- ] && shift
    args=("$@")
    (cd "$dir" && exec env "${env[@]}" "${wine[@]}" ./moire.exe "${args[@]}" \
        > "$work/$name.wine.out" 2>&1 < /dev/null) &
    demo_pid=$!
}

# Waits for the 640 x 400 window: Wine is slower to show it.
ready() { wait_window 20 0.5; }

# no_files NAME: a normal end deleted the two files, which stayed empty.
no_files() {
    local f
    for f in stdout.txt stderr.txt; do
        [ ! -e "$work/$1/$f" ] || fail "$f left beside the program: $(head -c 200 "$work/$1/$f")"
    done
}

# ---- the cases ----

case_moving_scene() {
    start scene
    ready || return
    # On a busy machine the first frame may reach the screen a little after the window.
    moving_in_one_palette scene 0.3 || return
    press space
    sleep 0.3
    running || { fail "space ended the demo"; return; }
    shot scene-3
    differ scene-2 scene-3
    ends_with Escape 3
    no_files scene
}

quit_with() {
    start "quit-$1"
    ready || return
    ends_with "$1" 3
    no_files "quit-$1"
}
case_quit_q() { quit_with q; }
case_quit_shift_q() { quit_with shift+q; }

case_paced_window() {
    start paced -- --fps 60 --window
    ready || return
    shot paced-1
    sleep 0.3
    shot paced-2
    scene_palette paced-1 && scene_palette paced-2 && differ paced-1 paced-2
    ends_with Escape 3
    no_files paced
}

case_no_font() {
    start nofont --no-font
    ready || return
    shot nofont
    [ "$(colours nofont)" = "#000000" ] || fail "frames without a font are not black"
    ends_with Escape 3
    # Windows line ends: the C runtime writes "\n" as "\r\n" into the text-mode file.
    [ "$(cat "$work/nofont/stdout.txt" 2> /dev/null)" = $'IMG error\r' ] ||
        fail "stdout.txt does not hold 'IMG error' once: $(od -c "$work/nofont/stdout.txt" 2>&1 | head -3)"
    [ ! -e "$work/nofont/stderr.txt" ] || fail "stderr.txt was left: $(head -c 200 "$work/nofont/stderr.txt")"
}

# ends_alone NAME STATUS FILE PATTERN [VAR=VALUE...] [-- ARGUMENT...]: runs the demo in
# work/NAME (started as start is) until it ends by itself, and expects STATUS, a line matching
# PATTERN in FILE (stdout.txt or stderr.txt) and the other file gone, as it stayed empty. A run
# that fails must say why in a message box as well: a window named moire comes up, Wine's trace
# of it (WINEDEBUG=+msgbox) holds the text of stderr.txt, and Return closes it. A run that
# succeeds shows none.
ends_alone() {
    local name=$1 expected=$2 file=$3 pattern=$4 status other=stdout.txt box="" said written
    shift 4
    [ "$file" = stdout.txt ] && other=stderr.txt
    start "$name" WINEDEBUG=-all,+msgbox "$@"
    for _ in $(seq 300); do
        running || break
        box=$(xdotool search --name '^moire$' 2> /dev/null | head -n 1)
        [ -n "$box" ] && break
        sleep 0.1
    done
    if [ -n "$box" ]; then
        # The box takes the focus once it is mapped; Return is its OK button.
        for _ in $(seq 10); do
            sleep 0.3
            xdotool key Return
            for _ in $(seq 20); do
                running || break
                sleep 0.05
            done
            running || break
        done
        running && { fail "the message box does not close on Return"; return; }
    fi
    wait "$demo_pid"
    status=$?
    demo_pid=""
    [ "$status" -eq "$expected" ] || fail "status $status, not $expected"
    grep -q "$pattern" "$work/$name/$file" 2> /dev/null ||
        fail "$file does not hold '$pattern': $(head -c 200 "$work/$name/$file" 2>&1)"
    [ ! -e "$work/$name/$other" ] || fail "$other was left: $(head -c 200 "$work/$name/$other")"
    if [ "$expected" -eq 0 ]; then
        [ -z "$box" ] || fail "a message box came up"
    elif [ -z "$box" ]; then
        fail "no message box said why"
    else
        said=$(sed -n 's/.*trace:msgbox:MSGBOX_OnInit L"\(.*\)"\r\{0,1\}$/\1/p' "$work/$name.wine.out")
        written=$(tr -d '\r' < "$work/$name/stderr.txt" 2> /dev/null)
        [ -n "$said" ] && [ "$said" = "$written" ] ||
            fail "the message box says '$said', stderr.txt '$written'"
    fi
}

case_no_video_driver() {
    ends_alone nodriver 1 stderr.txt '^moire: cannot set the 640x400 video mode: ..*' \
        SDL_VIDEODRIVER=nonexistent
}

# The options answer before SDL starts, through the same two files, and in Windows' words:
# the licence's file is the zip's, and the help names none of Linux's paths, tools or signals.
case_options() {
    local linux
    ends_alone version 0 stdout.txt '^moire (moire) [0-9]' -- --version
    grep -q 'in the file LICENSE\.txt\.' "$work/version/stdout.txt" ||
        fail "--version does not name LICENSE.txt: $(tr -d '\r' < "$work/version/stdout.txt")"
    ends_alone help 0 stdout.txt '^Usage: moire ' -- --help
    grep -q 'stderr\.txt' "$work/help/stdout.txt" || fail "--help does not name stderr.txt"
    linux=$(grep -E 'data/|share/|make |SIG[A-Z]|x11|wayland' "$work/help/stdout.txt")
    [ -z "$linux" ] || fail "--help speaks of Linux: $linux"
    ends_alone badoption 2 stderr.txt '^moire: --fps wants' -- --fps many
}

# The font by its Unix path: Wine finds it on drive Z:, where the working folder is too.
case_shot_equals_linux() {
    local frame palette
    for frame in 0 300; do
        for palette in 0 2; do
            "$linbuild/moire-shot" --frame "$frame" --palette "$palette" --font "$font" \
                --out "$work/linux-$frame-$palette.ppm" || { fail "Linux moire-shot failed"; return; }
            (cd "$work" && "${wine[@]}" "$bin/moire-shot.exe" --frame "$frame" --palette "$palette" \
                --font "$font" \
                --out "windows-$frame-$palette.ppm" > "$work/shot.out" 2>&1) ||
                { fail "moire-shot.exe failed: $(head -c 200 "$work/shot.out")"; return; }
            cmp -s "$work/linux-$frame-$palette.ppm" "$work/windows-$frame-$palette.ppm" ||
                fail "frame $frame in palette $palette differs from Linux's"
            # And through standard output, which must be in binary mode.
            (cd "$work" && "${wine[@]}" "$bin/moire-shot.exe" --frame "$frame" --palette "$palette" \
                --font "$font" --out - \
                > "$work/piped-$frame-$palette.ppm" 2> "$work/shot.err")
            cmp -s "$work/linux-$frame-$palette.ppm" "$work/piped-$frame-$palette.ppm" ||
                fail "frame $frame in palette $palette through '-' differs from Linux's"
        done
    done
}

case_img_pipes() {
    local linux="$work/linux-300-2.ppm"
    [ -e "$linux" ] || "$linbuild/moire-shot" --frame 300 --palette 2 --font "$font" --out "$linux"
    # A P6 file through a pipe into and out of moire-img.exe, then through the text form.
    "${wine[@]}" "$bin/moire-img.exe" load - - < "$linux" > "$work/piped.ppm" 2> "$work/img.err"
    cmp -s "$linux" "$work/piped.ppm" || fail "load - - changed the bytes: $(head -c 200 "$work/img.err")"
    "${wine[@]}" "$bin/moire-img.exe" to-text - - < "$linux" 2> "$work/img.err" |
        "${wine[@]}" "$bin/moire-img.exe" from-text - - > "$work/round.ppm" 2>> "$work/img.err"
    cmp -s "$linux" "$work/round.ppm" || fail "to-text | from-text changed the bytes: $(head -c 200 "$work/img.err")"
    "$linbuild/moire-img" to-text "$linux" "$work/linux.txt"
    "${wine[@]}" "$bin/moire-img.exe" to-text - - < "$linux" > "$work/windows.txt" 2> "$work/img.err"
    cmp -s "$work/linux.txt" "$work/windows.txt" || fail "the text form differs from Linux's"
    # A missing file: status 1 and the "moire-img: FILE: reason" line.
    local status
    "${wine[@]}" "$bin/moire-img.exe" load no-such-file.ppm - > /dev/null 2> "$work/missing.err"
    status=$?
    [ "$status" -eq 1 ] || fail "a missing file gave status $status, not 1"
    grep -q '^moire-img: no-such-file.ppm: ..*' "$work/missing.err" ||
        fail "a missing file is not named with a reason: $(head -c 200 "$work/missing.err")"
}

# ---- on a 1920 x 1080 desktop ----

# A Wine prefix of its own whose programs run in a virtual desktop of 1920 x 1080, as on a
# desktop of today (a prefix of its own, so that the other cases keep theirs as it is), on an X
# server that holds it. `wine explorer /desktop=moire,1920x1080 moire.exe` shows the same, but
# its status is explorer's, not the program's.
desktop_ready() {
    [ -n "${desktop_wine:-}" ] && return 0
    desktop_wine=("$root/tests/support/wine.sh" "$winbuild/wine-desktop")
    start_xvfb "$work" desktop 24 1920x1080 || { fail "no 1920x1080 X server"; return 1; }
    desktop_display=$xdisplay
    DISPLAY=$desktop_display "${desktop_wine[@]}" reg add 'HKCU\Software\Wine\Explorer' \
        /v Desktop /d moire /f > "$work/desktop.reg" 2>&1 &&
        DISPLAY=$desktop_display "${desktop_wine[@]}" reg add \
            'HKCU\Software\Wine\Explorer\Desktops' /v moire /d 1920x1080 /f >> "$work/desktop.reg" 2>&1 ||
        { fail "cannot set the prefix's virtual desktop: $(head -c 200 "$work/desktop.reg")"; return 1; }
}

# on_desktop NAME OPTION...: moire.exe with the options in that desktop, as start runs it.
on_desktop() {
    local name=$1 dir="$work/$1"
    shift
    mkdir -p "$dir"
    cp "$bin/moire.exe" "$font" "$dir/"
    (cd "$dir" && exec env DISPLAY="$desktop_display" "${desktop_wine[@]}" ./moire.exe "$@" \
        > "$work/$name.wine.out" 2>&1 < /dev/null) &
    demo_pid=$!
}

# Alt+F4, the desktop's close request for a full-screen program.
alt_f4() {
    DISPLAY=$desktop_display xdotool keydown alt keydown F4 && sleep 0.2 &&
        DISPLAY=$desktop_display xdotool keyup F4 keyup alt
}

case_desktop_full_screen() {
    desktop_ready || return
    on_desktop desktop-full --palette 1
    local -x DISPLAY=$desktop_display
    wait_picture desktop-full 30 || return
    picture_at desktop-full 1280x800+320+140 2
    [ "$palette" = 4 ] || fail "palette $palette, not 4"
    closes_with_status_0 alt_f4
    no_files desktop-full
}

# The window's frame, as Wine 8 draws it: 3 pixels each side and below, 22 above with the
# title bar, its close button at 14 from the right, 10 from the top.
frame_sides=3
frame_top=22

# window_box NAME: sets box_w, box_h, box_x, box_y to the window's box in the screenshot work/NAME.png,
# the only thing on Wine's plain desktop.
window_box() {
    read -r box_w box_h box_x box_y <<< "$(convert "$work/$1.png" -trim -format '%w %h %X %Y' info:)"
    box_x=${box_x#+}
    box_y=${box_y#+}
}

click_close_button() {
    DISPLAY=$desktop_display xdotool mousemove $((box_x + box_w - 14)) $((box_y + 10)) click 1
}

# desktop_window NAME WXH PALETTE OPTION...: --window with the options is a window whose
# picture is WXH in sharp blocks, in palette PALETTE; its close button ends it with 0.
desktop_window() {
    local name=$1 want=$2 want_palette=$3 w h
    shift 3
    desktop_ready || return
    on_desktop "$name" --window "$@"
    local -x DISPLAY=$desktop_display
    wait_picture "$name" 30 || return
    window_box "$name"
    w=$((box_w - 2 * frame_sides))
    h=$((box_h - frame_top - frame_sides))
    [ "${w}x$h" = "$want" ] || fail "$name: a window of ${w}x$h inside its frame, not $want"
    convert "$work/$name.png" -crop "$want+$((box_x + frame_sides))+$((box_y + frame_top))" \
        +repage "$work/$name-client.png"
    local factor=$((${want%x*} / 640))
    if [ "$factor" -gt 1 ]; then
        local differing
        differing=$(convert "$work/$name-client.png" -sample "640x400!" -sample "$want!" \
            "$work/$name-blocks.png" &&
            compare -metric AE "$work/$name-client.png" "$work/$name-blocks.png" null: 2>&1)
        [ "$differing" = 0 ] || fail "$name: $differing pixels differ from sharp blocks"
    fi
    scene_palette "$name-client"
    [ "$palette" = "$want_palette" ] || fail "$name: palette $palette, not $want_palette"
    closes_with_status_0 click_close_button
    no_files "$name"
}

case_desktop_windows() {
    desktop_window desktop-window 1280x800 8 --palette 2
    desktop_window desktop-window-once 640x400 0 --scale 1 --palette 0
}

run_case "scene in the font's colours and moving, space goes on, Escape ends it with 0" \
    case_moving_scene
run_case "q ends it with 0" case_quit_q
run_case "Q (shift+q) ends it with 0" case_quit_shift_q
run_case "--fps 60 --window: the scene moves in a window" case_paced_window
run_case "no font: black frames, stdout.txt holds 'IMG error', no stderr.txt" case_no_font
run_case "SDL_VIDEODRIVER=nonexistent: status 1, the reason in stderr.txt and a message box" \
    case_no_video_driver
run_case "--version and --help in stdout.txt with 0 in Windows' words, a bad option's reason in stderr.txt and a message box with 2" \
    case_options
run_case "1920x1080 desktop, full screen: 1280x800 at (320, 140), 2x2 blocks, Alt+F4 ends it with 0" \
    case_desktop_full_screen
run_case "1920x1080 desktop, --window: 1280x800, --scale 1 640x400; the close button ends it with 0" \
    case_desktop_windows
run_case "moire-shot.exe frames equal Linux's byte for byte, to a file and through '-'" \
    case_shot_equals_linux
run_case "moire-img.exe pipes keep the bytes; a missing file gives status 1 and the reason" \
    case_img_pipes

cases_end
