#!/usr/bin/env bash
# Checks moire as it is installed and as another project uses it:
#
#   tests/install/check-install.sh [BUILD]      BUILD is a configured and built folder (default build)
#
#   1. cmake --install BUILD into a fresh prefix; the files that must be there are there, the
#      installed headers are exactly the public headers the libraries name and include no
#      other header of moire's, and the libraries define nothing outside namespace moire but
#      the modules' C-style API (planted faults show that both checks catch them);
#   2. tests/consumer, a project outside the tree, builds against that prefix with
#      find_package(moire) and links moire::img with SDL hidden from it; again with
#      pkg-config moire-img alone; and once more with moire pulled in by add_subdirectory(),
#      which must leave nothing of its own in the consumer's top build folder; each build
#      loads a PNM and writes it back, byte for byte what the installed moire-img writes;
#      then examples/ builds against the prefix with warnings as errors (-Wconversion too,
#      the installed headers included) and again under ASan and UBSan; its programs run clean,
#      and their pictures agree with moire-img's (scale, rotate, line) and moire-shot's (the
#      font's colours);
#   3. the installed moire-shot renders a frame from a folder that holds no font;
#   4. the installed demo, started from another folder under Xvfb, shows its font's colours,
#      prints no IMG error and ends on Escape with status 0 (skipped with --no-display).
#
# Every process it starts it ends itself, by its own id. Exit status 0 when all passed.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
harness_name=check-install
# shellcheck source=tests/support/harness.sh
. "$root/tests/support/harness.sh"

display=1
args=()
for arg in "$@"; do
    case "$arg" in
        --no-display) display=0 ;;
        -h | --help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) args+=("$arg") ;;
    esac
done
build=${args[0]:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
[ -f "$build/CMakeCache.txt" ] || { echo "check-install: $build is not a build folder" >&2; exit 2; }
needs pkg-config nm
[ "$display" -eq 0 ] || needs Xvfb xdotool xwd convert

work=$(mktemp -d "${TMPDIR:-/tmp}/moire-install.XXXXXX")
prefix="$work/prefix"
failed=0
at_end() { [ "$failed" -eq 0 ] && rm -rf "$work"; }

# A failed check counts against the whole run rather than a case.
fail() {
    note "FAIL: $*"
    failed=$((failed + 1))
}

# ---- 1. install ----
note "installing $build into $prefix"
quiet "$work/install.log" cmake --install "$build" --prefix "$prefix" || { fail "cmake --install"; exit 1; }
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
includedir=$(sed -n 's/^CMAKE_INSTALL_INCLUDEDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for f in bin/moire bin/moire-img bin/moire-shot libexec/moire/moire share/moire/font8x8.ppm \
    include/moire/img/img.h include/moire/img/pnm.h include/moire/moire.hpp "$libdir/libmoire_img.a" share/man/man1/moire.1 \
    "$libdir/cmake/moire/moireConfig.cmake" "$libdir/pkgconfig/moire-img.pc" \
    share/doc/moire/LICENSE share/doc/moire/README.md share/man/man1/moire-img.1 share/man/man1/moire-shot.1; do
    [ -e "$prefix/$f" ] || fail "nothing installed at $f"
done
# The installed headers are the public headers each library names (HEADERS in its folder's
# CMakeLists.txt), which the build lists, relative to the prefix, in installed-headers.txt.
# header_faults ROOT LIST prints a line for each header below ROOT/$includedir that LIST does
# not name, each named one missing, and each include in a named one of a header not named.
header_faults() {
    local root=$1 list=$2 header included
    diff <(cd "$root" && find "$includedir" ! -type d | sort) <(sort "$list") |
        sed -n 's/^< /not public: /p; s/^> /not installed: /p'
    while IFS= read -r header; do
        [ -f "$root/$header" ] || continue
        for included in $(sed -n 's/^#include <\(moire\/[^>]*\)>.*/\1/p
                                   s/^#include "\([^"]*\)".*/\1/p' "$root/$header"); do
            grep -qxF "$includedir/$included" "$list" || echo "$header includes $included"
        done
    done < "$list"
}
faults=$(header_faults "$prefix" "$build/installed-headers.txt")
[ -z "$faults" ] || fail "the installed headers are not the public ones: $faults"
# The check itself: a header no library names, a named one missing, and a named one including
# the first and one that is nowhere are four faults caught.
mkdir -p "$work/planted/$includedir/moire"
printf '%s\n' '#include "moire/seam_internal.h"' '#include <moire/nowhere.h>' \
    > "$work/planted/$includedir/moire/api.h"
: > "$work/planted/$includedir/moire/seam_internal.h"
printf '%s\n' "$includedir/moire/api.h" "$includedir/moire/gone.h" > "$work/planted.txt"
caught=$(header_faults "$work/planted" "$work/planted.txt" | wc -l)
[ "$caught" -eq 4 ] || fail "the header check caught $caught of 4 planted faults"

# Nothing of moire's in the global namespace but the C-style API: every symbol the installed
# libraries define is a module's (its capital prefix: IMGNew, SDLDPYFree, DemoInit, or a
# member of a module's record, IMGROWS::IMGROWS()) or lies in namespace moire.
# outside_moire ARCHIVE... lists the others. nm names a function template's instance with its
# return type first, which the sed drops (a decltype one too); the standard library's
# placement new, which an unoptimised build keeps, is no name of moire's.
outside_moire() {
    nm -C --defined-only -g "$@" 2> /dev/null |
        awk 'NF >= 3 && $2 ~ /^[TDBRVWu]$/ { $1 = ""; $2 = ""; print substr($0, 3) }' |
        sed -E 's/^decltype \(.*\)\) //; s/^[^(<]* ([^ (<]+[(<])/\1/' |
        grep -Ev '^([A-Z]{3,}([a-z]|[A-Z0-9]*::)|Demo[A-Z])|^moire::|^(std|__gnu_cxx)::' |
        grep -Ev '^(new|delete)(\[\])?\((unsigned long|void\*), void\*\)$' |
        grep -Ev '^(typeinfo|vtable|guard variable|construction vtable|VTT)|^DW\.ref|^_' | sort -u
}
global=$(outside_moire "$prefix/$libdir"/libmoire_*.a)
[ -z "$global" ] || fail "the libraries define names outside namespace moire: $global"
# The check itself: an archive with a helper of the kind the global namespace once held, and
# four other names of no module, has all five caught.
printf '%s\n' '#include <cstdlib>' \
    'struct FreeDeleter { void operator()(void* block) const; };' \
    'void FreeDeleter::operator()(void* block) const { std::free(block); }' \
    'int helperCount = 0;' \
    'template <typename T> T Twice(T t) { return t + t; }' 'template int Twice<int>(int);' \
    'namespace util { void Tidy() {} }' 'extern "C" void plain_helper() {}' > "$work/planted.cpp"
if quiet "$work/planted.log" c++ -std=c++20 -c "$work/planted.cpp" -o "$work/planted.o" &&
    quiet "$work/planted.log" ar rcs "$work/libmoire_planted.a" "$work/planted.o"; then
    caught=$(outside_moire "$work/libmoire_planted.a" | wc -l)
    [ "$caught" -eq 5 ] || fail "the namespace check caught $caught of 5 planted names"
else
    fail "cannot build the planted archive for the namespace check"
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

# ---- 2b. the examples, through the installed C++ layer alone ----
# pixels FILE: every pixel of the P6 file FILE as "x y rrggbb", one a line, read back by the
# installed moire-img (its IMG text form: the size on line 3, the samples from line 5 on).
pixels() {
    "$prefix/bin/moire-img" to-text "$1" - | awk '
        NR == 3 { w = $1 }
        NR > 4 && $0 != "}" { for (i = 1; i <= NF; i++) s[n++] = $i }
        END { for (p = 0; 3 * p < n; p++)
                  printf "%d %d %02x%02x%02x\n", p % w, int(p / w), s[3*p], s[3*p+1], s[3*p+2] }'
}
# build_examples NAME CXXFLAGS: examples/ configured and built in $work/NAME against the prefix.
# The installed headers are included as the examples' own (-I, not -isystem), so that the
# warnings they would give a consumer count too.
build_examples() {
    quiet "$work/$1.log" env PKG_CONFIG_LIBDIR="$work/no-pkgconfig" PKG_CONFIG_PATH= \
        cmake -S examples -B "$work/$1" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_NO_SYSTEM_FROM_IMPORTED=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$2" "-DCMAKE_EXE_LINKER_FLAGS=$3" &&
        quiet "$work/$1-build.log" cmake --build "$work/$1" -j2
}
# run_examples NAME: runs the four examples of $work/NAME, their output in $work/NAME-out/.
run_examples() {
    local bin=$work/$1 out=$work/$1-out
    mkdir -p "$out/scratch"
    "$bin/turn" data/font8x8.ppm "$out/turned.ppm" > "$out/turn.txt" 2>&1 || fail "$1: turn"
    "$bin/turn" data/font8x8.ppm "$out/upright.ppm" 0 >> "$out/turn.txt" 2>&1 || fail "$1: turn 0"
    "$bin/compose" data/font8x8.ppm "$out/compose.ppm" > "$out/compose.txt" 2>&1 || fail "$1: compose"
    "$bin/text" data/font8x8.ppm - > "$out/text.ppm" 2> "$out/text.txt" || fail "$1: text"
    "$bin/mistakes" "$out/scratch" > "$out/mistakes.txt" 2> "$out/mistakes.err" ||
        fail "$1: mistakes: $(cat "$out/mistakes.err")"
}

strict="-Wall -Wextra -Wconversion -Werror"
note "examples against the installed C++ layer, $strict"
if build_examples examples "$strict" ""; then
    run_examples examples
    out=$work/examples-out
    # turn at 0: the doubled picture, unchanged, centred on the canvas; elsewhere black. The
    # doubling is moire-img scale's.
    "$prefix/bin/moire-img" scale 256 128 data/font8x8.ppm "$out/doubled.ppm" || fail "moire-img scale"
    side=$(head -c 32 "$out/upright.ppm" | sed -n 2p | cut -d' ' -f1)
    ox=$((side / 2 - 128)) oy=$((side / 2 - 64))
    pixels "$out/upright.ppm" | awk -v ox=$ox -v oy=$oy '
        $1 >= ox && $1 < ox + 256 && $2 >= oy && $2 < oy + 128 { print $1 - ox, $2 - oy, $3; next }
        $3 != "000000" { print "lit outside the picture:", $0 }' > "$out/upright.txt"
    pixels "$out/doubled.ppm" | cmp -s - "$out/upright.txt" ||
        fail "turn 0 does not hold moire-img scale's picture unchanged in its centre"
    # turn by an eighth: the same canvas, and its outermost ring black, so nothing was cut.
    [ "$(head -c 32 "$out/turned.ppm" | sed -n 2p)" = "$side $side" ] ||
        fail "turn's canvas changes size with the angle"
    lit=$(pixels "$out/turned.ppm" | awk -v s="$side" '($1 == 0 || $2 == 0 || $1 == s - 1 ||
            $2 == s - 1) && $3 != "000000"' | wc -l)
    [ "$lit" -eq 0 ] || fail "turn cut the turned picture: $lit pixels on the canvas edge"
    # In the canvas's centre, where moire-img's own turn of the doubled picture lies, the two
    # agree pixel for pixel, so turn goes moire-img's way round; beyond it turn keeps lit the
    # corners that moire-img cuts.
    "$prefix/bin/moire-img" rotate 640 "$out/doubled.ppm" "$out/img-turned.ppm" || fail "moire-img rotate"
    read -r rw rh < <(head -c 32 "$out/img-turned.ppm" | sed -n 2p)
    ox=$((side / 2 - rw / 2)) oy=$((side / 2 - rh / 2))
    pixels "$out/turned.ppm" > "$out/turned.txt"
    awk -v ox=$ox -v oy=$oy -v w="$rw" -v h="$rh" '$1 >= ox && $1 < ox + w && $2 >= oy &&
        $2 < oy + h { print $1 - ox, $2 - oy, $3 }' "$out/turned.txt" > "$out/turned-centre.txt"
    pixels "$out/img-turned.ppm" | cmp -s - "$out/turned-centre.txt" ||
        fail "turn's centre is not moire-img rotate 640's picture"
    beyond=$(awk -v ox=$ox -v oy=$oy -v w="$rw" -v h="$rh" '($1 < ox || $1 >= ox + w || $2 < oy ||
        $2 >= oy + h) && $3 != "000000"' "$out/turned.txt" | wc -l)
    [ "$beyond" -gt 0 ] || fail "turn kept nothing beyond moire-img rotate's picture"
    # compose: the white pixels are exactly the points moire-img line gives for its lines.
    for l in "0 0 159 0" "159 0 159 99" "159 99 0 99" "0 99 0 0" "0 0 159 99"; do
        # shellcheck disable=SC2086
        "$prefix/bin/moire-img" line $l
    done | sort -u > "$out/line-points.txt"
    pixels "$out/compose.ppm" | awk '$3 == "ffffff" { print $1, $2 }' | sort -u |
        cmp -s - "$out/line-points.txt" || fail "compose's white pixels are not moire-img line's points"
    # text: drawn through the same font as the demo, so its colours are those of a frame of
    # moire-shot with the same tiles (palette 0); and it is 40 x 12 cells of 8 x 8 pixels.
    [ "$(head -c 32 "$out/text.ppm" | sed -n 2p)" = "320 96" ] || fail "text's picture is not 320 x 96"
    "$prefix/bin/moire-shot" --frame 0 --palette 0 --font data/font8x8.ppm --out "$out/shot.ppm" ||
        fail "moire-shot for the colours"
    pixels "$out/shot.ppm" | awk '{ print $3 }' | sort -u > "$out/shot-colours.txt"
    stray=$(pixels "$out/text.ppm" | awk '{ print $3 }' | sort -u | comm -23 - "$out/shot-colours.txt")
    [ -z "$stray" ] || fail "text shows colours no frame of moire-shot has: $stray"
    # mistakes: every mistake refused, each with a reason of its own, and no IMG error line:
    # the results carry the reports.
    reasons=$(grep -v ': accepted$' "$out/mistakes.txt" | grep -c ': [a-z]')
    [ "$reasons" -eq 9 ] || fail "mistakes gave $reasons reasons for 9 mistakes"
    ! grep -q 'IMG error' "$out/mistakes.txt" || fail "mistakes printed IMG error lines"

    note "examples again with AddressSanitizer and UndefinedBehaviorSanitizer"
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    if build_examples examples-asan "$strict $sanitize" "$sanitize"; then
        ASAN_OPTIONS=detect_leaks=1 run_examples examples-asan
        for f in turned.ppm upright.ppm compose.ppm text.ppm mistakes.txt; do
            cmp -s "$work/examples-out/$f" "$work/examples-asan-out/$f" ||
                fail "the sanitizer build's $f differs"
        done
    else
        fail "the examples do not build with the sanitizers"
    fi
else
    fail "the examples do not build against the installed package"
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

# ---- 4. the installed demo under Xvfb ----
if [ "$display" -eq 1 ]; then
    note "installed demo from another folder under Xvfb"
    if start_display; then
        (cd "$work/elsewhere" && exec "$prefix/bin/moire" > "$work/demo.out" 2> "$work/demo.err" < /dev/null) &
        demo_pid=$!
        if wait_window 10 1; then
            shot installed
            [ "$(colours installed | wc -l)" -gt 2 ] || fail "the installed demo's frames are black: no font"
            ends_with Escape 5
        fi
        [ ! -s "$work/demo.out" ] || fail "the installed demo printed: $(cat "$work/demo.out")"
    else
        fail "Xvfb did not start"
    fi
fi

if [ "$failed" -eq 0 ]; then
    note "all passed"
else
    note "$failed failed; files kept in $work"
fi
[ "$failed" -eq 0 ]
