#!/usr/bin/env bash
# Makes the README's pictures: real frames of the scene, rendered by build/moire-shot, and what
# the examples draw:
#
#   docs/frame.png   one frame, palette 0, with the logo and the first words of the scroll text
#   docs/moire.gif   every second frame over three turns of the logo, looping
#   docs/example-text.png     what examples/text.cpp draws, at twice its size
#   docs/example-compose.png  what examples/compose.cpp draws, at twice its size
#   docs/example-turn.png     what examples/turn.cpp makes of the font image: doubled, turned
#                             an eighth of a turn, on its square canvas
#
#   scripts/make-pictures.sh
#
# PICTURES_BUILD chooses the build folder (default build); moire-shot is built there when
# missing; the examples are built in BUILD/examples with the sources alongside. Needs
# ImageMagick's convert. Commit the files together with a change to this script, to the scene
# or to the examples.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
build=${PICTURES_BUILD:-build}
if [ ! -x "$build/moire-shot" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake --preset default -B "$build" > /dev/null
    cmake --build "$build" -j2 --target moire-shot
fi
shot="$build/moire-shot"
font=data/font8x8.ppm

# The scroll text opens with 40 blank columns of big letters; from frame 200 on its first words
# are on the screen. The logo goes round once every 58 frames.
still_frame=230
first=200
last=$((first + 3 * 58 - 1))

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT

mkdir -p docs
"$shot" --frame "$still_frame" --palette 0 --font "$font" --out "$frames/still.ppm"
convert "$frames/still.ppm" -strip docs/frame.png

# The frames as one stream; ImageMagick keeps every second picture of it. 4/100 s a picture:
# two frames of the demo every 40 ms.
"$shot" --frames "$first:$last" --palette 0 --font "$font" --out - |
    convert -delay 4 -loop 0 "ppm:-[$(seq -s, 0 2 $((last - first)))]" -layers Optimize docs/moire.gif

cmake -S examples -B "$build/examples" -DMOIRE_SOURCE="$PWD" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build/examples" -j2 --target text compose turn > /dev/null
"$build/examples/text" "$font" "$frames/text.ppm"
convert "$frames/text.ppm" -scale 200% -strip docs/example-text.png
"$build/examples/compose" "$font" "$frames/compose.ppm"
convert "$frames/compose.ppm" -scale 200% -strip docs/example-compose.png
"$build/examples/turn" "$font" "$frames/turn.ppm"
convert "$frames/turn.ppm" -strip docs/example-turn.png

ls -l docs/frame.png docs/moire.gif docs/example-text.png docs/example-compose.png docs/example-turn.png
