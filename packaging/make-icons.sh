#!/usr/bin/env bash
# Makes moire's icons from a frame of the demo itself: the 256 x 256 pixels round the framed
# logo in frame 230 of palette 0 (the frame of docs/frame.png), cut on the 8 x 8 grid of the
# text screen's cells.
#
#   packaging/icons/NxN/org.example.moire.png   N = 16, 24, 32, 48, 64, 128, 256: the desktop's
#                                               hicolor icons (256 is the cut itself, the
#                                               smaller ones its box-filtered reductions)
#   packaging/icons/org.example.moire.svg       the cut as a vector picture: every distinct
#                                               cell is a pattern drawn once, and each run of
#                                               equal cells in a row one rectangle filled with it
#   packaging/windows/moire.ico                 the Windows programs' icon: 16 to 256
#
#   packaging/make-icons.sh
#
# ICONS_BUILD chooses the build folder whose moire-shot renders the frame (default build; the
# target is built when missing). Needs ImageMagick's convert and python3; with rsvg-convert at hand the SVG
# is drawn back and must be the cut pixel for pixel. The files are committed, so that a build
# needs none of these tools: run this again after a change to the scene, the font or this
# script, and commit what it writes.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in -h | --help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
build=${ICONS_BUILD:-build}
if [ ! -x "$build/moire-shot" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build "$build" -j2 --target moire-shot
fi
command -v convert > /dev/null || { echo "make-icons: ImageMagick's convert is missing" >&2; exit 1; }

name=org.example.moire
frame=230
palette=0
# Left and top of the cut, multiples of 8, so that every cell of the cut is a whole glyph.
left=352
top=0
side=256
sizes=(16 24 32 48 64 128 256)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/moire-shot" --frame "$frame" --palette "$palette" --font data/font8x8.ppm --out "$work/frame.ppm"
convert "$work/frame.ppm" -crop "${side}x${side}+$left+$top" +repage "$work/cut.ppm"

# The PNGs, without the time stamps ImageMagick would write, so that the same frame gives the
# same bytes.
for size in "${sizes[@]}"; do
    out=packaging/icons/${size}x${size}/$name.png
    mkdir -p "$(dirname "$out")"
    resize=()
    [ "$size" -eq "$side" ] || resize=(-filter box -resize "${size}x${size}")
    convert "$work/cut.ppm" "${resize[@]}" -strip -define png:exclude-chunks=date,time "png:$out"
done

# The SVG, from the cut's raw RGB bytes.
convert "$work/cut.ppm" rgb:- | python3 -c '
import sys

side, cell = int(sys.argv[1]), 8
rgb = sys.stdin.buffer.read()
pixel = lambda x, y: "#%02x%02x%02x" % tuple(rgb[(y * side + x) * 3 : (y * side + x) * 3 + 3])
cells = side // cell
# Each distinct cell once: a plain colour, or a pattern of its rows, run by run.
fills, patterns, grid = {}, [], []
for cy in range(cells):
    row = []
    for cx in range(cells):
        rows = tuple(tuple(pixel(cx * cell + x, cy * cell + y) for x in range(cell)) for y in range(cell))
        if rows not in fills:
            colours = {c for r in rows for c in r}
            if len(colours) == 1:
                fills[rows] = colours.pop()
            else:
                name = "c%d" % (len(patterns) + 1)
                rects = []
                for y, r in enumerate(rows):
                    x = 0
                    while x < cell:
                        e = x
                        while e + 1 < cell and r[e + 1] == r[x]:
                            e += 1
                        rects.append("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"%s\"/>" % (x, y, e - x + 1, r[x]))
                        x = e + 1
                patterns.append("<pattern id=\"%s\" width=\"%d\" height=\"%d\" patternUnits=\"userSpaceOnUse\">%s</pattern>" % (name, cell, cell, "".join(rects)))
                fills[rows] = "url(#%s)" % name
        row.append(fills[rows])
    grid.append(row)
out = ["<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">" % (side, side, side, side),
       "<title>moire</title>", "<defs>"] + patterns + ["</defs>"]
for cy, row in enumerate(grid):
    cx = 0
    while cx < cells:
        e = cx
        while e + 1 < cells and row[e + 1] == row[cx]:
            e += 1
        out.append("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>" % (cx * cell, cy * cell, (e - cx + 1) * cell, cell, row[cx]))
        cx = e + 1
print("\n".join(out) + "\n</svg>")
' "$side" > packaging/icons/$name.svg

if command -v rsvg-convert > /dev/null; then
    rsvg-convert packaging/icons/$name.svg -o "$work/svg.png"
    convert "$work/svg.png" -alpha off "$work/svg.ppm"
    cmp -s <(convert "$work/svg.ppm" rgb:-) <(convert "$work/cut.ppm" rgb:-) ||
        { echo "make-icons: the SVG does not draw the cut pixel for pixel" >&2; exit 1; }
else
    echo "make-icons: rsvg-convert is missing; the SVG is not drawn back to be checked" >&2
fi

mkdir -p packaging/windows
convert $(for size in 16 24 32 48 64 256; do echo "packaging/icons/${size}x${size}/$name.png"; done) \
    packaging/windows/moire.ico

ls -l packaging/icons/*/$name.png packaging/icons/$name.svg packaging/windows/moire.ico
