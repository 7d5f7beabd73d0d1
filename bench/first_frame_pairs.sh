#!/usr/bin/env bash
# The game's start to its first window frame against a bare SDL window drawing one frame, whole
# processes on the offscreen driver, run in turns: bare, then each game binary, RUNS times after
# one warm-up each (which fills the driver's and the game's caches).
#   bench/first_frame_pairs.sh RUNS BARE_BINARY NAME=GAME_BINARY...
# Prints each run's wall and CPU seconds, then the medians and the median of the pairwise ratios.
set -euo pipefail
runs=$1 bare=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo '[]' > "$work/empty.json"
export SDL_VIDEODRIVER=offscreen
measure() {  # prints "wall cpu"
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" > /dev/null 2>&1 || true
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$work/t"
}
game() {  # name binary
  measure "$2" --data-dir "$work/data-$1" --local-servers off --script "$work/empty.json"
}
echo "load average at the start: $(cut -d' ' -f1 /proc/loadavg)"
measure "$bare" > /dev/null
for named in "$@"; do game "${named%%=*}" "${named#*=}" > /dev/null; done
for ((i = 0; i < runs; i++)); do
  echo "bare $(measure "$bare")" >> "$work/results"
  for named in "$@"; do echo "${named%%=*} $(game "${named%%=*}" "${named#*=}")" >> "$work/results"; done
done
cat "$work/results"
python3 - "$work/results" "$@" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
names = [s.split('=')[0] for s in sys.argv[2:]]
bare = [(float(w), float(c)) for n, w, c in rows if n == 'bare']
print(f"bare: median wall {statistics.median(w for w, _ in bare):.3f} s, cpu {statistics.median(c for _, c in bare):.3f} s")
for name in names:
    mine = [(float(w), float(c)) for n, w, c in rows if n == name]
    ratios_w = [m[0] / b[0] for m, b in zip(mine, bare) if b[0] > 0]
    ratios_c = [m[1] / b[1] for m, b in zip(mine, bare) if b[1] > 0]
    print(f"{name}: median wall {statistics.median(w for w, _ in mine):.3f} s, cpu {statistics.median(c for _, c in mine):.3f} s;"
          f" pairwise ratio to bare: wall {statistics.median(ratios_w):.2f}x, cpu {statistics.median(ratios_c):.2f}x")
PY
echo "load average at the end: $(cut -d' ' -f1 /proc/loadavg)"
