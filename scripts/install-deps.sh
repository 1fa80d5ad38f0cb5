#!/usr/bin/env bash
# Installs the Debian packages that moire needs, when any is missing. Uses sudo when not run as
# root.
#
#   scripts/install-deps.sh [demo | test] [PACKAGE]...
#
# demo: what building and running the demo needs: the compiler, CMake and Ninja, pkg-config and
# SDL 1.2's development package. test (the default): that and what the tests, the benchmarks and
# the manual pages need. Further names are packages to install too.
set -euo pipefail

demo=(build-essential cmake ninja-build pkg-config libsdl1.2-dev)
test=(
    libgtest-dev libbenchmark-dev libstb-dev
    clang libclang-rt-14-dev
    xvfb xdotool x11-apps imagemagick netpbm valgrind matchbox-window-manager help2man python3
    python3-pyte
)
case "${1:-}" in
    demo) shift; packages=("${demo[@]}" "$@") ;;
    test) shift; packages=("${demo[@]}" "${test[@]}" "$@") ;;
    *) packages=("${demo[@]}" "${test[@]}" "$@") ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps: missing packages (${missing[*]}) and no sudo to install them" >&2
        exit 1
    fi
    sudo="sudo"
fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
