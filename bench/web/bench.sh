#!/usr/bin/env bash
# The page's figures beside the window's, in one run: sizes, load to first frame, CPU while the menu
# waits and during a game (bench/web/README.md). Builds nothing: run `make web` (or make test) first.
#   bench/web/bench.sh [WEB_DIR=build-web] [KORVO=build/korvo] [MENU_SECONDS=20] [GAME_SECONDS=30] [LOADS=10]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
web=$(realpath "${1:-build-web}")
korvo=$(realpath "${2:-build/korvo}")
menu_s=${3:-20}
game_s=${4:-30}
loads=${5:-10}
echo "== the page (Chromium $(/usr/bin/chromium --version 2>/dev/null | awk '{print $2}'), headless) =="
KORVO_WEB_DIR=$web KORVO_HEADLESS=$(dirname "$korvo")/korvo-headless KORVO_SOURCE_DIR=$root node "$here/bench.mjs" "$menu_s" "$game_s" "$loads"
echo "== the window (bench/window/bench.sh) =="
"$root/bench/window/bench.sh" "$korvo" "$menu_s" "$game_s"
