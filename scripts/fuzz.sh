#!/usr/bin/env bash
# Builds the libFuzzer targets in the sanitized clang build (build-asan, the same objects as
# `scripts/test.sh --sanitize`) and runs one. Usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options]
#        scripts/fuzz.sh all SECONDS   (each target SECONDS in turn)
#        scripts/fuzz.sh list
# TARGET is a name of fuzz/fuzz_*.cpp without the prefix (envelope, level_file, ...). The seed
# corpus is fuzz/corpus/TARGET (text, in the repository); what the run finds is kept in
# build-asan/fuzzing/corpus/TARGET, crashes in build-asan/fuzzing/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: scripts/fuzz.sh TARGET SECONDS}"
targets=$(ls fuzz/fuzz_*.cpp | sed 's|fuzz/fuzz_||; s|\.cpp$||')
if [ "$target" = list ]; then echo "$targets"; exit 0; fi
seconds="${2:?usage: scripts/fuzz.sh TARGET SECONDS}"
shift 2

# shellcheck source=scripts/sanitized-build.sh
source scripts/sanitized-build.sh
if [ ! -f "$sanitized_build/build.ninja" ] || ! grep -q 'TEMPOSIGHT_FUZZ:BOOL=ON' "$sanitized_build/CMakeCache.txt"; then
  sanitized_configure >/dev/null
fi
if [ "$target" = all ]; then run=$targets; else run=$target; fi
cmake --build "$sanitized_build" --parallel "${FUZZ_JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' $run)
out="$sanitized_build/fuzzing"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Each fuzzer uses one core: on a machine with several, targets run side by side (FUZZ_PARALLEL,
# default: the number of cores), and each prints its summary when all are done, in order.
fuzz_one() {
  local t=$1
  shift
  mkdir -p "$out/corpus/$t" "$out/crashes" "$out/logs"
  "$sanitized_build/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$t-" "$@" \
    "$out/corpus/$t" "fuzz/corpus/$t" > "$out/logs/$t.log" 2>&1
}
status=0
parallel="${FUZZ_PARALLEL:-$(nproc)}"
declare -A pids
for t in $run; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  fuzz_one "$t" "$@" &
  pids[$t]=$!
done
for t in $run; do
  echo "== fuzz_$t for ${seconds}s"
  wait "${pids[$t]}" || status=1
  grep -E "^#[0-9]+[[:space:]]+(DONE|INITED)|^stat::(number_of_executed_units|peak_rss_mb)|ERROR|SUMMARY|runtime error" \
    "$out/logs/$t.log" | tail -n 8 || true
  if ls "$out/crashes/$t"-* >/dev/null 2>&1; then
    echo "fuzz_$t: findings in $out/crashes/"
    status=1
  fi
done
exit $status
