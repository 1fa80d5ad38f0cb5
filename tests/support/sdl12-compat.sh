#!/usr/bin/env bash
# Unpacks sdl12-compat (SDL 1.2's API over SDL2) and the SDL2 it needs into a private folder,
# without installing anything system-wide, so that the same binaries can run against it:
#
#   tests/support/sdl12-compat.sh DIR      prints the LD_LIBRARY_PATH that selects it
#
# The Debian packages come from the package registry with `apt-get download` and are unpacked
# with `dpkg -x`: libsdl1.2-compat, libsdl2-2.0-0, and those of their dependencies (and theirs)
# that are not installed. A DIR that already holds them is reused. Status 1 when a package
# cannot be fetched or a library that SDL2 needs stays unresolved.
set -euo pipefail

case "${1:-}" in -h | --help | "") sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
mkdir -p "$1/debs" "$1/root"
dir=$(cd "$1" && pwd)

installed() { dpkg-query -W -f='${Status}' "$1" 2> /dev/null | grep -q 'install ok installed'; }

# The package names a .deb depends on (alternatives: the first), without versions.
depends() {
    dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/:any//; s/[[:space:]]//g' |
        grep -v '^$'
}

fetch() {
    (cd "$dir/debs" && apt-get download "$@" > /dev/null 2>&1) || {
        echo "sdl12-compat.sh: apt-get download $* failed (try apt-get update)" >&2
        exit 1
    }
}

find_lib() { find "$dir/root" -path "*$1" 2> /dev/null | head -1; }

if [ -z "$(find_lib sdl12-compat/libSDL-1.2.so.0)" ] || [ -z "$(find_lib /libSDL2-2.0.so.0)" ]; then
    fetch libsdl1.2-compat libsdl2-2.0-0
    # Three rounds reach every dependency Debian 12's SDL2 has that a machine may lack.
    for _ in 1 2 3; do
        wanted=()
        for deb in "$dir"/debs/*.deb; do
            for p in $(depends "$deb"); do
                installed "$p" && continue
                compgen -G "$dir/debs/${p}_*.deb" > /dev/null && continue
                [[ " ${wanted[*]} " == *" $p "* ]] || wanted+=("$p")
            done
        done
        [ ${#wanted[@]} -eq 0 ] && break
        fetch "${wanted[@]}"
    done
    for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/root"; done
fi
compat=$(dirname "$(find_lib sdl12-compat/libSDL-1.2.so.0)")
sdl2=$(find_lib /libSDL2-2.0.so.0)
path="$compat:$(dirname "$sdl2")"
if LD_LIBRARY_PATH="$path" ldd "$sdl2" | grep 'not found' > /dev/null; then
    echo "sdl12-compat.sh: SDL2 still lacks libraries:" >&2
    LD_LIBRARY_PATH="$path" ldd "$sdl2" | grep 'not found' >&2
    exit 1
fi
echo "$path"
