#!/usr/bin/env bash
# SDL 1.2.15 for 64-bit Windows, cross-built from Debian's own source package libsdl1.2, as a
# static library with its entry wrapper (SDLmain).
#
#   packaging/windows-sdl.sh DIR      installs into DIR/prefix and prints that path
#
# A second run finds DIR/prefix/lib/libSDL.a and reuses it. The source package is fetched
# once into DIR/source: Debian 12 machines have no source entries in their apt configuration,
# so a temporary one is made from the machine's own binary entries (the same mirrors), used for
# this one download and removed again, with apt's lists brought back as they were. Needs root
# or sudo for that, and the mingw-w64 posix compilers, dpkg-dev and patch.
set -euo pipefail
dir=${1:?usage: packaging/windows-sdl.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
prefix="$dir/prefix"
host=x86_64-w64-mingw32

if [ -e "$prefix/lib/libSDL.a" ] && [ -e "$prefix/lib/libSDLmain.a" ]; then
    echo "$prefix"
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt_get() { $sudo apt-get -o DPkg::Lock::Timeout=300 "$@"; }

# The deb-src twin of every binary source the machine uses, in a file of our own.
temporary_sources() {
    local out=$1
    if [ -e /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources
    fi > "$out.sources"
    if [ -e /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list
    fi > "$out.list"
}

# Removes the temporary entries named in removed_sources and brings apt's lists back.
removed_sources=()
drop_sources() {
    [ ${#removed_sources[@]} -gt 0 ] || return 0
    $sudo rm -f "${removed_sources[@]}"
    removed_sources=()
    apt_get update -qq || true
}

fetch_source() {
    local work="$dir/source" name=moire-sdl-source
    mkdir -p "$work"
    ls "$work"/libsdl1.2_*.dsc > /dev/null 2>&1 && return 0
    local tmp
    tmp=$(mktemp -d)
    temporary_sources "$tmp/$name"
    # Whatever happens, the entry goes and apt's lists are as the machine's own sources make them;
    # also when the download is interrupted (Ctrl+C, a kill), which the traps turn into an exit.
    trap 'drop_sources' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    for ext in sources list; do
        if [ -s "$tmp/$name.$ext" ]; then
            removed_sources+=("/etc/apt/sources.list.d/$name.$ext")
            $sudo cp "$tmp/$name.$ext" "/etc/apt/sources.list.d/$name.$ext"
        fi
    done
    rm -rf "$tmp"
    [ ${#removed_sources[@]} -gt 0 ] || { echo "windows-sdl: no apt sources to derive a source entry from" >&2; return 1; }
    local status=0
    {
        apt_get update -qq &&
            (cd "$work" && apt_get source --download-only libsdl1.2 >&2)
    } || status=$?
    drop_sources
    trap - EXIT INT TERM
    return "$status"
}

build() {
    local src="$dir/libsdl1.2" log="$dir/build.log"
    rm -rf "$src" "$prefix"
    dpkg-source --no-check -x "$dir"/source/libsdl1.2_*.dsc "$src" > "$log" 2>&1
    cd "$src"
    # Debian's build keeps sdl-config and sdl.pc to -lSDL alone; on Windows that would leave
    # out the entry wrapper (-lmingw32 -lSDLmain -mwindows), so that change is taken back.
    echo "windows-sdl: building SDL 1.2.15 for $host (about a minute; log in $log)" >&2
    {
        patch -R -p1 < debian/patches/dont_propagate_lpthread.diff &&
            ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static \
                CC="$host-gcc-posix" &&
            make -j"$(nproc)" &&
            make install
    } >> "$log" 2>&1
}

fetch_source
(build) || { echo "windows-sdl: the SDL build failed; see $dir/build.log" >&2; exit 1; }
echo "$prefix"
