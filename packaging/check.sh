#!/usr/bin/env bash
# Checks the ways moire reaches people, once the builds of the default, windows and web presets
# exist (CI's packaging stage):
#
#   packaging/check.sh
#
#   desktop  cmake --install build into a fresh prefix puts the desktop entry, the icons and the
#            metainfo in place; desktop-file-validate and appstreamcli validate pass, and every
#            icon has the size its folder names
#   deb      make deb (packaging/deb.sh: the two packages, lintian without errors), then
#            packaging/check-deb.sh installs and tries them
#   windows  the zip's programs carry no debug sections and no symbols, and each holds the
#            icon and a version resource; packed again by the other build (make windows after
#            make windows-test), the zip is the same byte for byte
#   web      build-web/site holds the page's own files and nothing else
#
# Installs the validators it needs when missing. Each part is reported on its own line; the
# status is 0 only when every part passed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
build=build
winbuild=build-windows
webbuild=build-web

passed=0
failed=0
note() { echo "packaging: $*"; }
fail() {
    note "FAIL: $*"
    part_ok=0
}
part() {
    part_ok=1
    "$2"
    if [ "$part_ok" -eq 1 ]; then
        passed=$((passed + 1))
        note "ok   $1"
    else
        failed=$((failed + 1))
        note "FAILED $1"
    fi
}

"$root/scripts/install-deps.sh" demo desktop-file-utils appstream unzip binutils-mingw-w64-x86-64 ||
    exit 2
work=$(mktemp -d "${TMPDIR:-/tmp}/moire-packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT
app=org.example.moire

# png_size FILE: "WIDTHxHEIGHT" from the PNG's header.
png_size() {
    local words
    words=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' ' | sed 's/^ //')
    # shellcheck disable=SC2086
    set -- $words
    echo "$(($1 << 24 | $2 << 16 | $3 << 8 | $4))x$(($5 << 24 | $6 << 16 | $7 << 8 | $8))"
}

desktop() {
    [ -f "$build/CMakeCache.txt" ] || { fail "$build is not a build folder"; return; }
    cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1 ||
        { cat "$work/install.log"; fail "cmake --install"; return; }
    local share=$work/prefix/share size
    desktop-file-validate "$share/applications/$app.desktop" || fail "desktop-file-validate"
    appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" > "$work/appstream.log" 2>&1 ||
        { cat "$work/appstream.log"; fail "appstreamcli validate"; }
    for size in 16 24 32 48 64 128 256; do
        local icon=$share/icons/hicolor/${size}x$size/apps/$app.png
        if [ ! -f "$icon" ]; then
            fail "no ${size}x$size icon"
        elif [ "$(png_size "$icon")" != "${size}x$size" ]; then
            fail "the ${size}x$size icon is $(png_size "$icon")"
        fi
    done
    grep -q '<svg ' "$share/icons/hicolor/scalable/apps/$app.svg" 2> /dev/null || fail "no scalable icon"
}

deb() {
    "$root/packaging/deb.sh" "$work/deb" || { fail "make deb"; return; }
    "$root/packaging/check-deb.sh" "$work/deb" || fail "the installed packages"
}

# has_resource LISTING TYPE: objdump -p's resource listing names TYPE at its top level (the
# type table's entries, three spaces in).
has_resource() { grep -Eq "^[0-9a-f]{3}   Entry: ID: 0x0000$(printf %02x "$2")," <<< "$1"; }

windows() {
    local zip exe listing
    zip=$(ls "$winbuild"/moire-*-win64.zip 2> /dev/null | head -n 1)
    [ -n "$zip" ] || { fail "no zip in $winbuild (make windows)"; return; }
    mkdir -p "$work/zip"
    unzip -q "$zip" -d "$work/zip" || { fail "unzip $zip"; return; }
    for exe in "$work"/zip/*/*.exe; do
        local name=${exe##*/}
        if x86_64-w64-mingw32-objdump -h "$exe" | grep -q ' \.debug'; then
            fail "$name has debug sections"
        fi
        x86_64-w64-mingw32-objdump -f "$exe" | grep -q 'HAS_SYMS' && fail "$name has symbols"
        listing=$(x86_64-w64-mingw32-objdump -p "$exe")
        has_resource "$listing" 14 || fail "$name carries no icon"
        has_resource "$listing" 16 || fail "$name carries no version resource"
    done
    note "$(basename "$zip"): $(stat -c %s "$zip") bytes; $(cd "$work"/zip/* && stat -c '%n %s' ./*.exe | tr '\n' ' ')"
    # The other build packs it again: the tests' build (make windows-test) or the plain one.
    cp "$zip" "$work/first.zip"
    if grep -q '^MOIRE_BUILD_TESTS:BOOL=ON' "$winbuild/cmake/CMakeCache.txt"; then
        "$root/packaging/windows.sh" > "$work/windows.log" 2>&1
    else
        "$root/packaging/windows.sh" --tests > "$work/windows.log" 2>&1
    fi || { tail -20 "$work/windows.log"; fail "packaging/windows.sh"; return; }
    cmp -s "$work/first.zip" "$zip" || fail "the two builds packed different zips"
}

web() {
    local expected="icon.png index.html moire.data moire.js moire.wasm" found
    found=$(ls -A "$webbuild/site" 2> /dev/null | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
    [ "$found" = "$expected" ] || fail "$webbuild/site holds '$found', not '$expected'"
}

part "desktop entry, icons and metainfo installed and valid" desktop
part "the Debian packages: lintian, install, programs, consumers" deb
part "the Windows zip: stripped programs with icon and version, the same from either build" windows
part "$webbuild/site holds the page alone" web

echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
