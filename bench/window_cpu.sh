#!/bin/bash
# CPU time of whole window sessions of two builds of the game, run in turns (A B A B ...) under
# Xvfb with the software rasteriser, pinned to the cores the benchmarks use.
#
#   bench/window_cpu.sh BEFORE_BINARY AFTER_BINARY [ROUNDS]
#
# Cases: "run", a level played by the autoplay player in a 540x960 window for 120 s (built-in
# level 1001, 156 s of song), and "menu", the game started to its menu and left idle for 60 s.
# Prints one line per session: case, build, CPU seconds (user + system), wall seconds and the
# load average when it ended.
set -u
before=$1 after=$2 rounds=${3:-1}
cores=${CORES:-2-14}
session() {  # case binary seconds args...
  local name=$1 bin=$2 seconds=$3; shift 3
  local data; data=$(mktemp -d)
  local out; out=$(mktemp)
  xvfb-run -a -s "-screen 0 1280x1024x24" taskset -c "$cores" \
    /usr/bin/time -o "$out" -f "%U %S %e" timeout -s INT "$seconds" "$bin" --data-dir "$data" --local-servers off "$@" \
    > /dev/null 2>&1
  read -r user sys wall < <(tail -1 "$out")
  printf '%s %s cpu_s %.1f wall_s %s load %s\n' "$name" "$(basename "$(dirname "$bin")")/$(basename "$bin")" \
    "$(echo "$user + $sys" | bc)" "$wall" "$(cut -d' ' -f1 /proc/loadavg)"
  rm -rf "$data" "$out"
}
for ((r = 0; r < rounds; ++r)); do
  for bin in "$before" "$after"; do session run "$bin" 120 --level-id 1001 --autoplay --window 540x960; done
  for bin in "$before" "$after"; do session menu "$bin" 60 --window 540x960; done
done
