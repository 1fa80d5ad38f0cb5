#!/usr/bin/env bash
# Runs a test that ctest starts straight from CMake, or skips it when a tool it needs is
# missing (status 77, which ctest counts as a skip), saying which:
#
#   tests/support/needs.sh NAME TOOL... -- COMMAND [ARGUMENT]...
#
# NAME starts the message. The scripts that source tests/support/harness.sh call its needs
# themselves.
set -u
harness_name=$1
shift
tools=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    tools+=("$1")
    shift
done
shift
# shellcheck source=tests/support/harness.sh
. "$(dirname "$0")/harness.sh"
needs "${tools[@]}"
exec "$@"
