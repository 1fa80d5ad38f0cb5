#!/usr/bin/env bash
# Runs moire-img beside other image tools on the same jobs and prints how it compares:
# wall time, processor time (user and system) and peak memory of each tool as a ratio to
# libvips's (`vips`), medians of interleaved rounds (every tool runs once a round, in turn, so
# a busy moment of the machine falls on all of them alike). On a busy machine the processor
# time is the steadier figure: a program of several threads takes a larger share of a
# contended processor, which shortens its wall time but not its processor time. The jobs, on test images it makes itself:
#   load    4096 x 4096 P6 file read and written again as P6
#   scale   the same image to 8192 x 8192, nearest pixel
#   rotate  a 2048 x 2048 image turned by an odd eighth of a turn (moire-img angle 128, where 512
#           is upright; the peers 45 degrees): the same work, every output pixel mapped back
# The peers are libvips (libvips-tools), netpbm and ImageMagick; missing ones are installed
# through scripts/install-deps.sh. With strace present it also counts the bytes moire-img
# reads and writes against the input's and output's sizes.
#
#   bench/peers.sh [BUILD [ROUNDS]]
#
# BUILD is the build folder holding moire-img (default build); ROUNDS the number of rounds
# (default 5). Prints a Markdown table. Exits 2 when something it needs is missing.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

build=${1:-build}
rounds=${2:-5}
case $build in
    /*) program="$build/moire-img" ;;
    *) program="$(pwd)/$build/moire-img" ;;
esac
[ -x "$program" ] || { echo "peers.sh: no $program; build it first" >&2; exit 2; }

if ! command -v vips > /dev/null || ! command -v pamscale > /dev/null ||
    ! command -v convert > /dev/null; then
    # On standard error: standard output is the table.
    scripts/install-deps.sh libvips-tools netpbm imagemagick >&2 || exit 2
fi
command -v /usr/bin/time > /dev/null || { echo "peers.sh: needs /usr/bin/time" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A w x h P6 file of noise: no run or pattern for a reader to profit from.
make_image() {
    local w=$1 h=$2 file=$3
    { printf 'P6\n%d %d\n255\n' "$w" "$h"; head -c $((w * h * 3)) /dev/urandom; } > "$file"
}
make_image 4096 4096 "$work/big.ppm"
make_image 2048 2048 "$work/mid.ppm"

# The jobs: "job|tool|command", the command (run by bash) reading $in and writing $out;
# $program is moire-img.
# shellcheck disable=SC2016  # the commands' variables are expanded by the bash that runs them
jobs=(
    'load|moire-img|"$program" load "$in" "$out"'
    'load|vips|vips copy "$in" "$out"'
    'load|netpbm|pamtopnm < "$in" > "$out"'
    'load|ImageMagick|convert "$in" ppm:"$out"'
    'scale|moire-img|"$program" scale 8192 8192 "$in" "$out"'
    'scale|vips|vips resize "$in" "$out" 2 --kernel nearest'
    'scale|netpbm|pamscale -nomix -width 8192 -height 8192 "$in" > "$out"'
    'scale|ImageMagick|convert "$in" -sample 8192x8192! ppm:"$out"'
    'rotate|moire-img|"$program" rotate 128 "$in" "$out"'
    'rotate|vips|vips rotate "$in" "$out" 45 --interpolate nearest'
    'rotate|netpbm|pnmrotate -noantialias 45 "$in" > "$out"'
    'rotate|ImageMagick|convert "$in" -rotate 45 ppm:"$out"'
)
export program

input_of() { [ "$1" = rotate ] && echo "$work/mid.ppm" || echo "$work/big.ppm"; }

# run JOB TOOL COMMAND: one timed run; appends "seconds kB cpu-seconds" (user and system time
# together) to the job's and tool's list.
run() {
    local job=$1 tool=$2 command=$3 in out
    in=$(input_of "$job")
    out="$work/out.ppm"
    rm -f "$out"
    if ! in=$in out=$out /usr/bin/time -f '%e %M %U %S' -o "$work/time" \
        bash -c "$command" > /dev/null 2> "$work/err"; then
        echo "peers.sh: $tool failed on $job: $(head -n 2 "$work/err")" >&2
        return
    fi
    tail -n 1 "$work/time" | awk '{ print $1, $2, $3 + $4 }' >> "$work/${job}_${tool}"
}

# Each round runs every job's tools in turn, starting one tool further on each round, so that
# no tool always follows the same one; the page cache's dirty pages are written out before each
# run (untimed), so that no run pays for the writing of the one before.
tools_per_job=4
for ((r = 0; r < rounds; r++)); do
    for ((j = 0; j < ${#jobs[@]}; j += tools_per_job)); do
        for ((t = 0; t < tools_per_job; t++)); do
            row=${jobs[j + (t + r) % tools_per_job]}
            IFS='|' read -r job tool command <<< "$row"
            sync
            run "$job" "$tool" "$command"
        done
    done
done

# The median of column COLUMN of FILE.
median() {
    sort -n -k "$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
        if (NR == 0) { print "-"; exit }
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "| job | tool | wall s (median of $rounds) | × vips | processor s | × vips | peak MB | × vips |"
echo "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |"
for row in "${jobs[@]}"; do
    IFS='|' read -r job tool _ <<< "$row"
    file="$work/${job}_${tool}"
    [ -s "$file" ] || { echo "| $job | $tool | failed | | | | | |"; continue; }
    t=$(median "$file" 1)
    m=$(median "$file" 2)
    c=$(median "$file" 3)
    vt=$(median "$work/${job}_vips" 1)
    vm=$(median "$work/${job}_vips" 2)
    vc=$(median "$work/${job}_vips" 3)
    awk -v job="$job" -v tool="$tool" -v t="$t" -v m="$m" -v c="$c" -v vt="$vt" -v vm="$vm" \
        -v vc="$vc" 'BEGIN {
        rt = (vt > 0) ? sprintf("%.2f", t / vt) : "-"
        rc = (vc > 0) ? sprintf("%.2f", c / vc) : "-"
        rm = (vm > 0) ? sprintf("%.2f", m / vm) : "-"
        printf "| %s | %s | %.2f | %s | %.2f | %s | %.0f | %s |\n", job, tool, t, rt, c, rc, m / 1024, rm }'
done

# Bytes moire-img moves, from the system calls, against the sizes of its files.
if command -v strace > /dev/null; then
    echo
    echo "| job | moire-img bytes read ÷ input | bytes written ÷ output |"
    echo "| --- | ---: | ---: |"
    for job in load scale rotate; do
        in=$(input_of "$job")
        out="$work/out.ppm"
        rm -f "$out"
        case $job in
            load) args=(load "$in" "$out") ;;
            scale) args=(scale 8192 8192 "$in" "$out") ;;
            rotate) args=(rotate 128 "$in" "$out") ;;
        esac
        # With the output's writing thread, a call can be cut in two by the other thread's;
        # it is counted on its "resumed" line, which holds its result.
        strace -f -qq -e trace=read,pread64,readv,write,pwrite64,writev -o "$work/strace" \
            "$program" "${args[@]}"
        awk -v insize="$(stat -c %s "$in")" -v outsize="$(stat -c %s "$out")" -v job="$job" '
            / (read|pread64|readv)(\(| resumed>)/ && $NF ~ /^[0-9]+$/ { r += $NF }
            / (write|pwrite64|writev)(\(| resumed>)/ && $NF ~ /^[0-9]+$/ { w += $NF }
            END { printf "| %s | %.4f | %.4f |\n", job, r / insize, w / outsize }' "$work/strace"
    done
fi
