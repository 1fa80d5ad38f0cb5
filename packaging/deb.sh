#!/usr/bin/env bash
# make deb: the Debian packages, built the Debian way from debian/ (debhelper, dh_strip,
# dh_compress, dh_shlibdeps and the rest) and checked by lintian.
#
#   packaging/deb.sh [OUT]        OUT defaults to build-deb
#
# Installs what is missing (debhelper, lintian and the build dependencies in debian/control),
# copies the sources (the files git knows, as they are in the working tree) to
# OUT/moire-VERSION/ and runs dpkg-buildpackage -b -us -uc there, so that the packages land in
# OUT and not beside the source tree:
#   OUT/moire_VERSION_ARCH.deb          the demo, moire-img, moire-shot, the font, the manual
#                                       pages, the desktop entry, icons and metainfo
#   OUT/libmoire-dev_VERSION_ARCH.deb   headers, static libraries, the CMake package and the
#                                       pkg-config files, in the multiarch folder
# (and moire-dbgsym, the programs' debug symbols). Then lintian runs over them: an error fails
# the run; its warnings and notes are shown. packaging/check-deb.sh installs and tries them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build-deb}
case "$out" in /*) ;; *) out="$root/$out" ;; esac

"$root/scripts/install-deps.sh" demo debhelper dpkg-dev lintian help2man

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
src="$out/moire-$version"
rm -rf "$src"
mkdir -p "$src"
# The sources as they are now, without build folders; the files git knows when it is a clone.
if git -C "$root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -xf - -C "$src"
else
    (cd "$root" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$src"
fi

dpkg-checkbuilddeps "$src/debian/control"
(cd "$src" && dpkg-buildpackage -b -us -uc -j"${DEB_JOBS:-4}") > "$out/build.log" 2>&1 ||
    { tail -40 "$out/build.log"; echo "deb: dpkg-buildpackage failed; the log is $out/build.log" >&2; exit 1; }

changes=$(ls "$out"/moire_"$version"_*.changes)
echo "deb: $(cd "$out" && ls ./*.deb | tr '\n' ' ')"
# lintian's tags: E errors, W warnings, I notes (pedantic ones left out); only errors fail.
lintian --info --display-info --fail-on error "$changes" | tee "$out/lintian.txt"
