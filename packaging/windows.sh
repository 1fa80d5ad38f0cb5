#!/usr/bin/env bash
# make windows: the demo and the tools cross-built for 64-bit Windows, packed as a zip.
#
#   packaging/windows.sh [--tests]
#
# Installs what is missing (the mingw-w64 posix compilers, Wine, zip, dpkg-dev), builds SDL
# 1.2.15 from Debian's source package into build-windows/sdl once (packaging/windows-sdl.sh),
# configures and builds build-windows/cmake with the windows preset (cmake/mingw-w64.cmake),
# and writes build-windows/moire-VERSION-win64.zip: moire.exe, moire-img.exe, moire-shot.exe,
# font8x8.ppm, README.txt and the licences, in a folder moire-VERSION-win64. With SDL_PREFIX
# set to a Windows SDL 1.2 kit of your own (include/SDL, lib, and bin/SDL.dll for a DLL kit),
# that kit is used instead and nothing is fetched; SDL.dll then goes into the zip beside the
# programs. --tests builds the GoogleTest suites as well, with GoogleTest built for Windows
# into build-windows/gtest and warnings as errors as the other test builds have; then
# `ctest --preset windows` runs them under Wine (tests/support/wine.sh, its prefix in
# build-windows/wine) and `ctest --preset windows -L e2e` the programs (make windows-test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=OFF
if [ "${1:-}" = --tests ]; then
    tests=ON
    shift
fi
# The windows preset's folders.
out="$root/build-windows"
mkdir -p "$out"

"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    wine wine64 zip dpkg-dev patch

sdl=${SDL_PREFIX:-}
if [ -z "$sdl" ]; then
    sdl=$("$root/packaging/windows-sdl.sh" "$out/sdl")
fi
[ -d "$sdl/include/SDL" ] || { echo "windows: no SDL 1.2 headers in $sdl/include/SDL" >&2; exit 1; }

# GoogleTest for Windows, built once from Debian's source of it with the same compilers.
gtest=()
if [ "$tests" = ON ]; then
    if [ ! -e "$out/gtest/prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
        "$root/scripts/install-deps.sh" googletest
        echo "windows: building GoogleTest for Windows from /usr/src/googletest" >&2
        cmake -S /usr/src/googletest -B "$out/gtest/build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$out/gtest/prefix" -DBUILD_GMOCK=OFF > /dev/null
        cmake --build "$out/gtest/build" -j "$(nproc)" > /dev/null
        cmake --install "$out/gtest/build" > /dev/null
    fi
    # ctest, and GoogleTest's listing of the tests at build time, run the programs under Wine:
    # the preset names tests/support/wine.sh as the build's emulator.
    gtest=(-DGTest_DIR="$out/gtest/prefix/lib/cmake/GTest")
fi

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
(cd "$root" && cmake --preset windows -DSDL_PREFIX="$sdl" "${launcher[@]}" "${gtest[@]}" \
    -DMOIRE_BUILD_TESTS="$tests" -DMOIRE_WERROR="$tests" > /dev/null)
(cd "$root" && cmake --build --preset windows -j "${JOBS:-$(nproc)}")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/cmake/CMakeCache.txt")
name="moire-$version-win64"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage"
cp "$out/cmake/moire.exe" "$out/cmake/moire-img.exe" "$out/cmake/moire-shot.exe" \
    "$root/data/font8x8.ppm" "$stage/"
# Text files with Windows line ends, so that Notepad shows their lines.
crlf() { sed 's/\r$//; s/$/\r/' "$1"; }
sed "s/@VERSION@/$version/" "$root/packaging/windows-README.txt" | crlf /dev/stdin > "$stage/README.txt"
crlf "$root/LICENSE" > "$stage/LICENSE.txt"
crlf "$root/data/FONT-LICENSE.txt" > "$stage/FONT-LICENSE.txt"
# A DLL kit's libraries, as the CMake build found them.
while IFS= read -r dll; do
    [ -n "$dll" ] && cp "$dll" "$stage/"
done < <(tr ';' '\n' < "$out/cmake/windows-dlls.txt" 2> /dev/null || true)
# The same commit gives the same zip, whichever build made it: every file dated to the commit
# (SOURCE_DATE_EPOCH when set), the same modes, the entries sorted, no extra attributes; the
# programs themselves are linked without a time stamp (cmake/MoireDesktop.cmake).
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2> /dev/null || date -d 2026-01-01 +%s)}
find "$stage" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
find "$stage" -exec touch -d "@$epoch" {} +
(cd "$out" && find "$name" | LC_ALL=C sort | TZ=UTC zip -qX -@ "$name.zip")
echo "windows: $out/$name.zip"
