#!/usr/bin/env bash
# Sets up, builds and starts the game. Arguments go to the game (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMPOSIGHT_BUILD_TESTS=OFF -DTEMPOSIGHT_BUILD_BENCH=OFF >/dev/null
cmake --build build --parallel "$(nproc)" --target temposight
exec ./build/temposight "$@"
