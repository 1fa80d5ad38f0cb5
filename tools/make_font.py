#!/usr/bin/env python3
"""Writes the demo's font image, data/font8x8.ppm.

The image is a raw P6 pixmap of 8 x 8 cells in grid form, 16 cells a row and 8 rows, so that
the cell of code n starts at pixel (8 * (n % 16), 8 * (n // 16)) for the codes 0 to 127.
Black pixels are transparent when a cell is drawn; every other colour is drawn as it stands.

What the cells hold:
  0-2, 4-6, 8-10  the checker tiles, three palettes of three tiles: the first code of a
                  triple is the back layer (small squares, drawn first), the second the middle
                  layer, the third the front layer (the largest squares, drawn last).
  33-126          the printable ASCII characters in one light colour.
  everything else black, so a stray code adds nothing to the picture.

This script is the only source of the glyph and tile design: edit it, run it, and commit the
script together with the image it writes.

  python3 tools/make_font.py            write data/font8x8.ppm beside this script's folder
  python3 tools/make_font.py OUT.ppm    write somewhere else
  python3 tools/make_font.py --check F  exit 0 if F holds exactly what this script would write
"""

import argparse
import pathlib
import sys

CELL = 8
CELLS_PER_ROW = 16
CELL_ROWS = 8
WIDTH = CELL * CELLS_PER_ROW
HEIGHT = CELL * CELL_ROWS
CODES = CELLS_PER_ROW * CELL_ROWS

BLACK = (0, 0, 0)
# Slightly cool white: it stays clear of every tile colour, so big letters built of '#' cells
# read as one light mass over whichever palette is running.
TEXT_COLOUR = (0xEC, 0xF0, 0xFF)

# The glyphs, eight to a sheet: a line naming the characters, then eight lines of bitmaps, one
# 8 x 8 block per character ('#' ink, '.' black). Capitals and digits stand on rows 0-6 with
# stems two pixels wide; lower case has its x-height on rows 2-6 and descenders on row 7;
# column 7 and row 7 stay empty so that neighbouring characters never touch.
# Three glyphs break that rule on purpose because the demo tiles them: '#' fills whole rows and
# columns so that a block of '#' cells reads as one dense, woven block of ink (the scroller's big
# letters are built of them); '|' runs the full height so that stacked bars draw an unbroken
# frame edge; '_' runs the full width so that a run of them draws one line.
GLYPH_SHEETS = r"""
!        "        #        $        %        &        '        (
..##.... .##.##.. .##..##. ..##.... ##....#. .###.... ...##... ...##...
..##.... .##.##.. ######## .######. ##...##. ##.##... ...##... ..##....
..##.... .##.##.. ######## ##...... ....##.. .###.... ..##.... .##.....
..##.... ........ .##..##. .#####.. ...##... .###.##. ........ .##.....
..##.... ........ .##..##. .....##. ..##.... ##.###.. ........ .##.....
........ ........ ######## ######.. .##..##. ##..##.. ........ ..##....
..##.... ........ ######## ..##.... ##...##. .###.##. ........ ...##...
........ ........ .##..##. ........ ........ ........ ........ ........

)        *        +        ,        -        .        /        0
.##..... ........ ........ ........ ........ ........ .....##. .#####..
..##.... .##.##.. ..##.... ........ ........ ........ ....##.. ##...##.
...##... ..###... ..##.... ........ ........ ........ ...##... ##..###.
...##... #######. ######.. ........ ######.. ........ ..##.... ##.#.##.
...##... ..###... ..##.... ........ ........ ........ .##..... ###..##.
..##.... .##.##.. ..##.... ..##.... ........ ..##.... ##...... ##...##.
.##..... ........ ........ ..##.... ........ ..##.... #....... .#####..
........ ........ ........ .##..... ........ ........ ........ ........

1        2        3        4        5        6        7        8
...##... .#####.. .#####.. ....##.. #######. ..####.. #######. .#####..
..###... ##...##. ##...##. ...###.. ##...... .##..... .....##. ##...##.
.####... .....##. .....##. ..####.. ######.. ##...... ....##.. ##...##.
...##... ...###.. ..####.. .##.##.. .....##. ######.. ...##... .#####..
...##... .###.... .....##. #######. .....##. ##...##. ..##.... ##...##.
...##... ##...... ##...##. ....##.. ##...##. ##...##. ..##.... ##...##.
.######. #######. .#####.. ....##.. .#####.. .#####.. ..##.... .#####..
........ ........ ........ ........ ........ ........ ........ ........

9        :        ;        <        =        >        ?        @
.#####.. ........ ........ ....##.. ........ .##..... .#####.. .#####..
##...##. ..##.... ..##.... ...##... ........ ..##.... ##...##. ##...##.
##...##. ..##.... ..##.... ..##.... ######.. ...##... .....##. ##.####.
.######. ........ ........ .##..... ........ ....##.. ...###.. ##.#.##.
.....##. ..##.... ..##.... ..##.... ######.. ...##... ..##.... ##.####.
....##.. ..##.... ..##.... ...##... ........ ..##.... ........ ##......
.####... ........ .##..... ....##.. ........ .##..... ..##.... .#####..
........ ........ ........ ........ ........ ........ ........ ........

A        B        C        D        E        F        G        H
..###... ######.. .#####.. #####... #######. #######. .#####.. ##...##.
.##.##.. ##...##. ##...##. ##..##.. ##...... ##...... ##...##. ##...##.
##...##. ##...##. ##...... ##...##. ##...... ##...... ##...... ##...##.
##...##. ######.. ##...... ##...##. ######.. ######.. ##.####. #######.
#######. ##...##. ##...... ##...##. ##...... ##...... ##...##. ##...##.
##...##. ##...##. ##...##. ##..##.. ##...... ##...... ##...##. ##...##.
##...##. ######.. .#####.. #####... #######. ##...... .######. ##...##.
........ ........ ........ ........ ........ ........ ........ ........

I        J        K        L        M        N        O        P
.####... ...####. ##...##. ##...... ##...##. ##...##. .#####.. ######..
..##.... ....##.. ##..##.. ##...... ###.###. ###..##. ##...##. ##...##.
..##.... ....##.. ##.##... ##...... #######. ####.##. ##...##. ##...##.
..##.... ....##.. ####.... ##...... ##.#.##. ##.####. ##...##. ######..
..##.... ##..##.. ##.##... ##...... ##...##. ##..###. ##...##. ##......
..##.... ##..##.. ##..##.. ##...... ##...##. ##...##. ##...##. ##......
.####... .####... ##...##. #######. ##...##. ##...##. .#####.. ##......
........ ........ ........ ........ ........ ........ ........ ........

Q        R        S        T        U        V        W        X
.#####.. ######.. .#####.. ######.. ##...##. ##...##. ##...##. ##...##.
##...##. ##...##. ##...##. ..##.... ##...##. ##...##. ##...##. ##...##.
##...##. ##...##. ##...... ..##.... ##...##. ##...##. ##...##. .##.##..
##...##. ######.. .#####.. ..##.... ##...##. ##...##. ##.#.##. ..###...
##.#.##. ##.##... .....##. ..##.... ##...##. .##.##.. #######. .##.##..
##..##.. ##..##.. ##...##. ..##.... ##...##. ..###... ###.###. ##...##.
.###.##. ##...##. .#####.. ..##.... .#####.. ...#.... ##...##. ##...##.
........ ........ ........ ........ ........ ........ ........ ........

Y        Z        [        \        ]        ^        _        `
##..##.. #######. .####... ##...... .####... ...#.... ........ .##.....
##..##.. .....##. .##..... .##..... ...##... ..###... ........ ..##....
##..##.. ....##.. .##..... ..##.... ...##... .##.##.. ........ ...##...
.####... ...##... .##..... ...##... ...##... ##...##. ........ ........
..##.... ..##.... .##..... ....##.. ...##... ........ ........ ........
..##.... .##..... .##..... .....##. ...##... ........ ........ ........
..##.... #######. .####... ......#. .####... ........ ........ ........
........ ........ ........ ........ ........ ........ ######## ........

a        b        c        d        e        f        g        h
........ ##...... ........ .....##. ........ ...####. ........ ##......
........ ##...... ........ .....##. ........ ..##.... ........ ##......
.#####.. ######.. .#####.. .######. .#####.. ######.. .######. ######..
.....##. ##...##. ##...... ##...##. ##...##. ..##.... ##...##. ##...##.
.######. ##...##. ##...... ##...##. #######. ..##.... ##...##. ##...##.
##...##. ##...##. ##...... ##...##. ##...... ..##.... .######. ##...##.
.######. ######.. .#####.. .######. .#####.. ..##.... .....##. ##...##.
........ ........ ........ ........ ........ ........ .#####.. ........

i        j        k        l        m        n        o        p
..##.... .....##. ##...... .###.... ........ ........ ........ ........
........ ........ ##...... ..##.... ........ ........ ........ ........
.###.... ....###. ##..##.. ..##.... ###.##.. ######.. .#####.. ######..
..##.... .....##. ##.##... ..##.... #######. ##...##. ##...##. ##...##.
..##.... .....##. ####.... ..##.... ##.#.##. ##...##. ##...##. ##...##.
..##.... .....##. ##.##... ..##.... ##.#.##. ##...##. ##...##. ######..
.####... ##...##. ##..##.. .####... ##...##. ##...##. .#####.. ##......
........ .#####.. ........ ........ ........ ........ ........ ##......

q        r        s        t        u        v        w        x
........ ........ ........ ..##.... ........ ........ ........ ........
........ ........ ........ ..##.... ........ ........ ........ ........
.######. ##.###.. .######. ######.. ##...##. ##...##. ##...##. ##...##.
##...##. ###..##. ##...... ..##.... ##...##. ##...##. ##.#.##. .##.##..
##...##. ##...... .#####.. ..##.... ##...##. ##...##. ##.#.##. ..###...
.######. ##...... .....##. ..##.... ##...##. .##.##.. #######. .##.##..
.....##. ##...... ######.. ...###.. .######. ..###... .##.##.. ##...##.
.....##. ........ ........ ........ ........ ........ ........ ........

y        z        {        |        }        ~
........ ........ ...###.. ...##... .###.... ........
........ ........ ..##.... ...##... ...##... ........
##...##. #######. ..##.... ...##... ...##... .###.##.
##...##. ....##.. ###..... ...##... ....###. ##.###..
##...##. ..###... ..##.... ...##... ...##... ........
.######. .##..... ..##.... ...##... ...##... ........
.....##. #######. ...###.. ...##... .###.... ........
.#####.. ........ ........ ...##... ........ ........
"""

# The checker tiles. One pattern per depth, shared by the three palettes so that the depths
# look alike whichever palette runs: digits pick a shade of the palette (0 darkest, 4 brightest),
# '.' is black. Back to front the tiles go from dark to bright and from fine to broad: a dark
# one-pixel dither, mid-bright diagonal stripes that run on across cell borders, and a bright,
# nearly flat face whose top highlight draws faint scan lines. The front face stays darker than
# the text colour so that letters drawn over it keep their contrast.
TILE_PATTERNS = {
    "back": """
        10101010
        01010101
        10101010
        01010101
        10101010
        01010101
        10101010
        01010101
    """,
    "middle": """
        22221111
        22211112
        22111122
        21111222
        11112222
        11122221
        11222211
        12222111
    """,
    "front": """
        44444444
        33333333
        33333333
        33333333
        33333333
        33333333
        33333333
        33333333
    """,
}

# Shades 0-4 of each palette, dark to bright, in one hue family each.
PALETTE_SHADES = [
    # codes 0, 1, 2: deep sea blue to ice cyan
    [(0x08, 0x10, 0x38), (0x10, 0x28, 0x70), (0x18, 0x58, 0xB0), (0x30, 0x98, 0xE0),
     (0x80, 0xD8, 0xF8)],
    # codes 4, 5, 6: ember red to gold
    [(0x38, 0x08, 0x08), (0x70, 0x14, 0x0C), (0xB8, 0x38, 0x10), (0xE8, 0x80, 0x18),
     (0xF8, 0xC8, 0x50)],
    # codes 8, 9, 10: forest green to lime
    [(0x06, 0x28, 0x10), (0x10, 0x50, 0x20), (0x20, 0x78, 0x28), (0x3C, 0xA8, 0x38),
     (0x90, 0xE0, 0x60)],
]

LAYERS = ["back", "middle", "front"]
PALETTE_FIRST_CODES = [0, 4, 8]


def parse_rows(text, allowed):
    rows = text.split()
    assert len(rows) == CELL, rows
    for row in rows:
        assert len(row) == CELL and set(row) <= set(allowed), row
    return rows


def parse_glyph_sheets(text):
    glyphs = {}
    blocks = [block for block in text.strip("\n").split("\n\n") if block.strip()]
    for block in blocks:
        lines = block.splitlines()
        assert len(lines) == 1 + CELL, lines[0]
        names = lines[0].split()
        bitmap_rows = [line.split() for line in lines[1:]]
        for row in bitmap_rows:
            assert len(row) == len(names), (names, row)
        for i, name in enumerate(names):
            assert len(name) == 1 and name not in glyphs, name
            glyphs[name] = parse_rows("\n".join(row[i] for row in bitmap_rows), "#.")
    return glyphs


def build_cells():
    """A list of CODES cells, each CELL rows of CELL (r, g, b) pixels."""
    blank = [[BLACK] * CELL for _ in range(CELL)]
    cells = [[row[:] for row in blank] for _ in range(CODES)]

    glyphs = parse_glyph_sheets(GLYPH_SHEETS)
    assert sorted(glyphs) == [chr(c) for c in range(33, 127)], "one glyph per printable"
    for name, rows in glyphs.items():
        assert any("#" in row for row in rows), name
        cells[ord(name)] = [[TEXT_COLOUR if bit == "#" else BLACK for bit in row]
                            for row in rows]

    for first, shades in zip(PALETTE_FIRST_CODES, PALETTE_SHADES):
        assert len(shades) == 5 and BLACK not in shades and TEXT_COLOUR not in shades
        for depth, layer in enumerate(LAYERS):
            rows = parse_rows(TILE_PATTERNS[layer], "01234.")
            cells[first + depth] = [[BLACK if p == "." else shades[int(p)] for p in row]
                                    for row in rows]

    tiles = [cells[first + depth] for first in PALETTE_FIRST_CODES for depth in range(3)]
    assert all(tiles.count(tile) == 1 for tile in tiles), "every tile distinct"
    assert cells[32] == blank
    return cells


def encode(cells):
    header = b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT)
    raster = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            code = (y // CELL) * CELLS_PER_ROW + x // CELL
            raster.extend(cells[code][y % CELL][x % CELL])
    assert len(raster) == WIDTH * HEIGHT * 3
    return header + bytes(raster)


def main():
    default_out = pathlib.Path(__file__).resolve().parent.parent / "data" / "font8x8.ppm"
    parser = argparse.ArgumentParser(description="Write the demo's 8 x 8 font image.")
    parser.add_argument("output", nargs="?", default=str(default_out),
                        help="where to write the image (default: %(default)s)")
    parser.add_argument("--check", action="store_true",
                        help="compare OUTPUT with the image instead of writing it")
    args = parser.parse_args()

    image = encode(build_cells())
    path = pathlib.Path(args.output)
    if args.check:
        try:
            same = path.read_bytes() == image
        except OSError as error:
            print(f"make_font: {error}", file=sys.stderr)
            return 2
        if not same:
            print(f"make_font: {path} differs from what the script makes", file=sys.stderr)
            return 1
        return 0
    path.write_bytes(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
