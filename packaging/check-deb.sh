#!/usr/bin/env bash
# Installs the Debian packages that make deb made and uses them as a user and a developer
# would, then removes them again (when they were not installed before):
#
#   packaging/check-deb.sh [OUT]      OUT holds the packages (default build-deb)
#
#   - apt-get install ./moire_*.deb ./libmoire-dev_*.deb, which must pull in what they need;
#   - moire --version (naming the package's copyright file, which is there), moire-img --help
#     and moire-shot --help answer with status 0, and their manual pages are installed,
#     compressed;
#   - the desktop entry and the metainfo as installed pass desktop-file-validate and
#     appstreamcli validate, and the icon they name is in the hicolor theme;
#   - the installed moire-shot renders a frame from a folder without a font;
#   - tests/consumer builds against the installed package with find_package(moire) and with
#     pkg-config moire-img, and each build writes what the installed moire-img writes; the
#     examples build against it (find_package(moire COMPONENTS cpp)) and text runs.
#
# Needs root or sudo, and apt-get. Exit status 0 when all passed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build-deb}
case "$out" in /*) ;; *) out="$root/$out" ;; esac
debs=("$out"/moire_*.deb "$out"/libmoire-dev_*.deb)
for deb in "${debs[@]}"; do
    [ -e "$deb" ] || { echo "check-deb: no $deb (make deb)" >&2; exit 2; }
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

note() { echo "check-deb: $*"; }
failed=0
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

work=$(mktemp -d "${TMPDIR:-/tmp}/moire-deb.XXXXXX")
# The packages go again unless they were there before this run.
installed_before=()
for p in moire libmoire-dev; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q 'install ok installed' &&
        installed_before+=("$p")
done
apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }
cleanup() {
    if [ ${#installed_before[@]} -eq 0 ]; then
        apt purge moire libmoire-dev > "$work/purge.log" 2>&1 || cat "$work/purge.log"
    fi
    [ "$failed" -eq 0 ] && rm -rf "$work"
}
trap cleanup EXIT

note "apt-get install ${debs[*]##*/}"
quiet "$work/install.log" apt install --no-install-recommends "${debs[@]}" ||
    { fail "apt-get install"; exit 1; }

# ---- the programs ----
version=$(moire --version) || fail "moire --version"
grep -q '^moire (moire) ' <<< "$version" || fail "moire --version says: $version"
grep -q 'in the file /usr/share/doc/moire/copyright\.' <<< "$version" ||
    fail "moire --version does not name the package's copyright file: $version"
[ -s /usr/share/doc/moire/copyright ] || fail "no /usr/share/doc/moire/copyright"
for program in moire-img moire-shot; do
    "$program" --help > "$work/$program.help" 2>&1 || fail "$program --help"
done
grep -q '^Usage: moire-img ' "$work/moire-img.help" || fail "moire-img --help: $(head -1 "$work/moire-img.help")"
for page in moire moire-img moire-shot; do
    [ -s "/usr/share/man/man1/$page.1.gz" ] || fail "no compressed manual page for $page"
done

# ---- the desktop ----
desktop=/usr/share/applications/org.example.moire.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx 'Exec=moire --fps 60' "$desktop" || fail "the desktop entry does not start moire --fps 60"
appstreamcli validate --no-net /usr/share/metainfo/org.example.moire.metainfo.xml > "$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli validate"; }
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16x16 48x48 256x256 scalable; do
    ls "/usr/share/icons/hicolor/$size/apps/$icon".* > /dev/null 2>&1 || fail "no $size icon $icon"
done

# ---- moire-shot from a folder without a font ----
mkdir -p "$work/elsewhere"
if (cd "$work/elsewhere" && moire-shot --frame 5 --palette 1 --out shot.ppm); then
    [ "$(head -c 11 "$work/elsewhere/shot.ppm" | tr '\n' ' ')" = "P6 640 400 " ] ||
        fail "moire-shot's picture is not a 640 x 400 P6"
else
    fail "the installed moire-shot does not render a frame"
fi

# ---- the library ----
# A greymap with the bytes that trip careless writers: 10 (line feed) and 0.
printf 'P5\n3 2\n255\n\n\0\377\200\12\1' > "$work/in.pgm"
moire-img load "$work/in.pgm" "$work/want.ppm" || fail "moire-img load"
same() { cmp -s "$2" "$work/want.ppm" || fail "$1: the consumer wrote other bytes than moire-img"; }

note "tests/consumer with find_package(moire)"
if quiet "$work/find.log" cmake -S "$root/tests/consumer" -B "$work/find" &&
    quiet "$work/find-build.log" cmake --build "$work/find"; then
    grep -q 'moire_DIR:PATH=/usr/lib/[^/]*/cmake/moire$' "$work/find/CMakeCache.txt" ||
        fail "find_package found another moire: $(grep '^moire_DIR' "$work/find/CMakeCache.txt")"
    "$work/find/consumer" "$work/in.pgm" "$work/find.ppm" > /dev/null || fail "the find_package consumer did not run"
    same find_package "$work/find.ppm"
else
    fail "the find_package consumer does not build"
fi

note "tests/consumer with pkg-config moire-img"
# shellcheck disable=SC2046
if quiet "$work/pc.log" c++ -std=c++20 "$root/tests/consumer/consumer.cpp" -o "$work/pc-consumer" \
    $(pkg-config --cflags moire-img) $(pkg-config --libs moire-img); then
    "$work/pc-consumer" "$work/in.pgm" "$work/pc.ppm" > /dev/null || fail "the pkg-config consumer did not run"
    same pkg-config "$work/pc.ppm"
else
    fail "the pkg-config consumer does not build"
fi

note "examples with find_package(moire COMPONENTS cpp)"
if quiet "$work/examples.log" cmake -S "$root/examples" -B "$work/examples" &&
    quiet "$work/examples-build.log" cmake --build "$work/examples" -j2; then
    "$work/examples/text" /usr/share/moire/font8x8.ppm "$work/text.ppm" > /dev/null 2>&1 ||
        fail "the example text does not run"
    [ "$(head -c 32 "$work/text.ppm" | sed -n 2p)" = "320 96" ] || fail "text's picture is not 320 x 96"
else
    fail "the examples do not build against the package"
fi

if [ "$failed" -eq 0 ]; then
    note "all passed"
else
    note "$failed failed; files kept in $work"
fi
[ "$failed" -eq 0 ]
