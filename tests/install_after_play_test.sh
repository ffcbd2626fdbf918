#!/usr/bin/env bash
# The README's play command, then `cmake --install` of its build folder: installing must work
# after it as after the test build (every installed file is built by the play command).
# Usage: install_after_play_test.sh SOURCE_DIR APP_ID VERSION
set -euo pipefail
src=$1 appid=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$src/scripts/play.sh" --build-only "$tmp/build" >"$tmp/build.log" 2>&1 || { tail -n 40 "$tmp/build.log"; echo "FAIL: play.sh --build-only" >&2; exit 1; }
bash "$src/tests/install_test.sh" "$tmp/build" "$appid" "$version" ON
