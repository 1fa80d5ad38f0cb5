#!/usr/bin/env bash
# moire-shot's stream of frames as ImageMagick reads it from a pipe: --frames 100:109 is ten
# 640 x 400 pictures, and the sixth has the pixels of --frame 105.
#
#   tests/scene/frames_identify.sh MOIRE_SHOT
set -euo pipefail
shot=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$shot" --frames 100:109 --palette 1 --out - > "$work/stream.ppm"
listed=$(identify - < "$work/stream.ppm")
count=$(printf '%s\n' "$listed" | grep -c ' PPM 640x400 ')
[ "$count" -eq 10 ] || { echo "identify lists $count pictures of 640x400, not 10:"; echo "$listed"; exit 1; }
"$shot" --frame 105 --palette 1 --out "$work/105.ppm"
differ=$(compare -metric AE "$work/stream.ppm[5]" "$work/105.ppm" null: 2>&1) || true
[ "$differ" = 0 ] || { echo "the sixth picture differs from --frame 105 in $differ pixels"; exit 1; }
echo "frames_identify: ten pictures, the sixth equal to --frame 105"
