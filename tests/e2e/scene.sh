# shellcheck shell=bash disable=SC2154,SC2034  # work comes from the caller; palette goes back to it
# Sourced by the end-to-end tests (e2e.sh, windows.sh): what a screenshot of the demo should
# hold, read from the shipped font image, the screenshots themselves, and how a case is run. The
# caller defines work (the folder for pictures), note MESSAGE and fail MESSAGE, keeps the demo's
# process id in demo_pid, and may define after_kill (run after a demo left running was killed).

# Colours of the 8 x 8 cell of a code in FONT (16 cells a row), black left out: black is
# transparent.
cell_colours() {
    local font=$1 code=$2
    convert "$font" -crop "8x8+$((8 * (code % 16)))+$((8 * (code / 16)))" +repage \
        -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | grep -vx '#000000' | sort -u
}

# read_scene_colours FONT: sets frame_colour (the logo frame's '|' glyph) and palette_colours
# (the tile colours of each palette, by its first code). Returns 1 with a note when the font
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
    [ "$(echo "$frame_colour" | wc -l)" -eq 1 ] && [ -n "$frame_colour" ] && return 0
    note "cannot read the '|' glyph's colour from $font"
    return 1
}

# shot NAME: the whole X screen as work/NAME.png.
shot() {
    xwd -root -silent | convert xwd:- "png:$work/$1.png"
}

colours() {
    convert "$work/$1.png" -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort -u
}

# The screenshot holds the logo frame's colour and every tile colour of one palette; sets
# palette to that palette's first code.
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
