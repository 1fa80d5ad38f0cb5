#!/usr/bin/env bash
# Checks moire as it is installed and as another project uses it:
#
#   scripts/check-install.sh [BUILD]      BUILD is a configured and built folder (default build)
#
#   1. cmake --install BUILD into a fresh prefix; the files that must be there are there;
#   2. tests/consumer, a project outside the tree, builds against that prefix with
#      find_package(moire) and links moire::img with SDL hidden from it; again with
#      pkg-config moire-img alone; and once more with moire pulled in by add_subdirectory(),
#      which must leave nothing of its own in the consumer's top build folder; each build
#      loads a PNM and writes it back, byte for byte what the installed moire-img writes;
#   3. the installed moire-shot renders a frame from a folder that holds no font;
#   4. cpack makes a Debian package from the same rules; unpacked, it holds the programs, the
#      font and the headers, depends on SDL 1.2, and its moire-shot finds its font;
#   5. the installed demo, started from another folder under Xvfb, shows its font's colours,
#      prints no IMG error and ends on Escape with status 0 (skipped with --no-display).
#
# Every process it starts it ends itself, by its own id. Exit status 0 when all passed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
# shellcheck source=scripts/xvfb.sh
. "$root/scripts/xvfb.sh"

display=1
args=()
for arg in "$@"; do
    case "$arg" in
        --no-display) display=0 ;;
        -h | --help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) args+=("$arg") ;;
    esac
done
build=${args[0]:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
[ -f "$build/CMakeCache.txt" ] || { echo "check-install: $build is not a build folder" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/moire-install.XXXXXX")
prefix="$work/prefix"
failed=0
xvfb_pid=""
demo_pid=""
cleanup() {
    if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2> /dev/null; then
        kill -KILL "$demo_pid" 2> /dev/null
        wait "$demo_pid" 2> /dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2> /dev/null
        wait "$xvfb_pid" 2> /dev/null
    fi
    [ "$failed" -eq 0 ] && rm -rf "$work"
}
trap cleanup EXIT

note() { echo "check-install: $*"; }
fail() {
    note "FAIL: $*"
    failed=$((failed + 1))
}
# quiet LOG COMMAND...: runs the command with its output in LOG, shown when it fails.
quiet() {
    local log=$1
    shift
    "$@" > "$log" 2>&1 || { cat "$log"; return 1; }
}

# ---- 1. install ----
note "installing $build into $prefix"
quiet "$work/install.log" cmake --install "$build" --prefix "$prefix" || { fail "cmake --install"; exit 1; }
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for f in bin/moire bin/moire-img bin/moire-shot libexec/moire/moire share/moire/font8x8.ppm \
    include/moire/img/img.h include/moire/img/pnm.h "$libdir/libmoire_img.a" share/man/man1/moire.1 \
    "$libdir/cmake/moire/moireConfig.cmake" "$libdir/pkgconfig/moire-img.pc" \
    share/doc/moire/LICENSE share/doc/moire/README.md share/man/man1/moire-img.1 share/man/man1/moire-shot.1; do
    [ -e "$prefix/$f" ] || fail "nothing installed at $f"
done
if grep -rq '#include "\(util\|img\|sdl\|text\|fx\|demo\)/' "$prefix/include"; then
    fail "an installed header includes another the way only the source tree can"
fi


for program in moire moire-img moire-shot; do
    "$prefix/bin/$program" --version | grep "^$program (moire) " > /dev/null || fail "$program --version"
done

# A greymap with the bytes that trip careless writers: 10 (line feed) and 0.
printf 'P5\n3 2\n255\n\n\0\377\200\12\1' > "$work/in.pgm"
"$prefix/bin/moire-img" load "$work/in.pgm" "$work/want.ppm" || fail "installed moire-img load"

# same NAME OUT: the consumer's output is the installed moire-img's.
same() {
    cmp -s "$2" "$work/want.ppm" || fail "$1: the consumer wrote other bytes than moire-img"
}

# ---- 2. consumers ----
# SDL is hidden from pkg-config, so that nothing on the way to moire::img can need it.
mkdir -p "$work/no-pkgconfig"
note "consumer with find_package(moire)"
if quiet "$work/find.log" env PKG_CONFIG_LIBDIR="$work/no-pkgconfig" PKG_CONFIG_PATH= \
    cmake -S tests/consumer -B "$work/find" -DCMAKE_PREFIX_PATH="$prefix" &&
    quiet "$work/find-build.log" cmake --build "$work/find"; then
    "$work/find/consumer" "$work/in.pgm" "$work/find.ppm" > /dev/null || fail "find_package consumer did not run"
    same find_package "$work/find.ppm"
    if grep -rqi 'sdl' "$work/find/CMakeFiles/consumer.dir/link.txt"; then
        fail "the consumer's link line names SDL"
    fi
else
    fail "the find_package consumer does not build"
fi

note "consumer with pkg-config moire-img"
pc() { PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" PKG_CONFIG_PATH='' pkg-config "$@"; }
# shellcheck disable=SC2046
if quiet "$work/pc.log" c++ -std=c++20 tests/consumer/consumer.cpp -o "$work/pc-consumer" \
    $(pc --cflags moire-img) $(pc --libs moire-img); then
    "$work/pc-consumer" "$work/in.pgm" "$work/pc.ppm" > /dev/null || fail "pkg-config consumer did not run"
    same pkg-config "$work/pc.ppm"
else
    fail "the pkg-config consumer does not build"
fi

note "consumer with add_subdirectory(moire)"
if quiet "$work/sub.log" env PKG_CONFIG_LIBDIR="$work/no-pkgconfig" PKG_CONFIG_PATH= \
    cmake -S tests/consumer -B "$work/sub" -DMOIRE_SOURCE="$root" &&
    quiet "$work/sub-build.log" cmake --build "$work/sub" -j2; then
    "$work/sub/consumer" "$work/in.pgm" "$work/sub.ppm" > /dev/null || fail "add_subdirectory consumer did not run"
    same add_subdirectory "$work/sub.ppm"
    stray=$(cd "$work/sub" && ls -d moire* font8x8.ppm tests 2> /dev/null | grep -vx moire)
    [ -z "$stray" ] || fail "moire left files in the consumer's build folder: $stray"
else
    fail "the add_subdirectory consumer does not build"
fi

# ---- 3. the installed moire-shot ----
note "installed moire-shot from a folder without a font"
mkdir -p "$work/elsewhere"
if (cd "$work/elsewhere" && "$prefix/bin/moire-shot" --frame 5 --palette 1 --out shot.ppm); then
    [ "$(head -c 11 "$work/elsewhere/shot.ppm" | tr '\n' ' ')" = "P6 640 400 " ] ||
        fail "moire-shot's picture is not a 640 x 400 P6"
else
    fail "the installed moire-shot does not render a frame"
fi

# ---- 4. the Debian package ----
note "Debian package from the same install rules"
if quiet "$work/cpack.log" cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake"; then
    deb=$(ls "$work"/deb/moire_*.deb)
    dpkg-deb -f "$deb" Depends | grep libsdl1.2 > /dev/null || fail "the package does not depend on SDL 1.2"
    dpkg-deb -x "$deb" "$work/deb/root"
    for f in usr/bin/moire usr/bin/moire-img usr/share/moire/font8x8.ppm usr/include/moire/img/img.h; do
        [ -e "$work/deb/root/$f" ] || fail "the package holds no /$f"
    done
    # Unpacked anywhere, moire-shot still finds the font in the package's data folder.
    (cd "$work/elsewhere" && "$work/deb/root/usr/bin/moire-shot" --frame 0 --palette 0 --out deb.ppm) ||
        fail "moire-shot from the unpacked package"
else
    fail "cpack cannot make the Debian package"
fi

# ---- 5. the installed demo under Xvfb ----
if [ "$display" -eq 1 ]; then
    note "installed demo from another folder under Xvfb"
    start_xvfb "$work" xvfb
    started=$?
    xvfb_pid=$xvfb
    if [ "$started" -ne 0 ]; then
        fail "Xvfb did not start"
    else
        export DISPLAY=$xdisplay
        (cd "$work/elsewhere" && exec "$prefix/bin/moire" > "$work/demo.out" 2> "$work/demo.err" < /dev/null) &
        demo_pid=$!
        shown=0
        for _ in $(seq 100); do
            kill -0 "$demo_pid" 2> /dev/null || break
            for id in $(xdotool search --name '^ORVA4018$' 2> /dev/null); do
                [ "$(xdotool getwindowgeometry "$id" 2> /dev/null | grep -o '[0-9]*x[0-9]*$')" = 640x400 ] && shown=1
            done
            [ "$shown" -eq 1 ] && break
            sleep 0.1
        done
        if [ "$shown" -eq 0 ]; then
            fail "the installed demo shows no 640x400 window"
        else
            sleep 1
            colours=$(xwd -root -silent | convert xwd:- -unique-colors -depth 8 txt:- | grep -c '#')
            [ "$colours" -gt 2 ] || fail "the installed demo's frames are black: no font"
            xdotool keydown Escape
            sleep 0.3
            xdotool keyup Escape
            for _ in $(seq 50); do
                kill -0 "$demo_pid" 2> /dev/null || break
                sleep 0.1
            done
            if kill -0 "$demo_pid" 2> /dev/null; then
                fail "the installed demo does not end on Escape"
            else
                wait "$demo_pid"
                status=$?
                demo_pid=""
                [ "$status" -eq 0 ] || fail "the installed demo ended with status $status"
            fi
        fi
        [ ! -s "$work/demo.out" ] || fail "the installed demo printed: $(cat "$work/demo.out")"
    fi
fi

if [ "$failed" -eq 0 ]; then
    note "all passed"
else
    note "$failed failed; files kept in $work"
fi
[ "$failed" -eq 0 ]
