# shellcheck shell=bash disable=SC2154,SC2034  # work comes from the caller; palette goes back to it
# Sourced by the end-to-end tests (e2e.sh, windows.sh): what a screenshot of the demo should
# hold, read from the shipped font image, and the screenshots themselves. The caller defines
# work (the folder for pictures), note MESSAGE and fail MESSAGE.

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
