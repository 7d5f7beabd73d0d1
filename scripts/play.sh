#!/usr/bin/env bash
# Sets up, builds and starts the game. Arguments go to the game (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMPOSIGHT_BUILD_TESTS=OFF -DTEMPOSIGHT_BUILD_BENCH=OFF >/dev/null
cmake --build build --parallel "$(nproc)" --target temposight temposight-server promopack
# The game runs the content pack's server, the promotion folder's server and the game server on
# the loopback beside itself and stops them when it exits (their output goes to its log file).
exec ./build/temposight --local-servers on "$@"
