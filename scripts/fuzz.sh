#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz and runs one. Usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options]
#        scripts/fuzz.sh all SECONDS   (each target SECONDS in turn)
#        scripts/fuzz.sh list
# TARGET is a name of fuzz/fuzz_*.cpp without the prefix (envelope, level_file, ...). The seed
# corpus is fuzz/corpus/TARGET (text, in the repository); what the run finds is kept in
# build-fuzz/corpus/TARGET, crashes in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: scripts/fuzz.sh TARGET SECONDS}"
targets=$(ls fuzz/fuzz_*.cpp | sed 's|fuzz/fuzz_||; s|\.cpp$||')
if [ "$target" = list ]; then echo "$targets"; exit 0; fi
seconds="${2:?usage: scripts/fuzz.sh TARGET SECONDS}"
shift 2

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTEMPOSIGHT_FUZZ=ON -DTEMPOSIGHT_BUILD_TESTS=OFF -DTEMPOSIGHT_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
fi
if [ "$target" = all ]; then run=$targets; else run=$target; fi
cmake --build build-fuzz --parallel "${FUZZ_JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' $run)

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for t in $run; do
  mkdir -p "build-fuzz/corpus/$t" build-fuzz/crashes
  echo "== fuzz_$t for ${seconds}s"
  mkdir -p build-fuzz/logs
  build-fuzz/fuzz/fuzz_$t -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -timeout=10 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/"$t"- "$@" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" > "build-fuzz/logs/$t.log" 2>&1 || status=1
  grep -E "^#[0-9]+[[:space:]]+(DONE|INITED)|^stat::(number_of_executed_units|peak_rss_mb)|ERROR|SUMMARY|runtime error" \
    "build-fuzz/logs/$t.log" | tail -n 8 || true
  if ls build-fuzz/crashes/"$t"-* >/dev/null 2>&1; then
    echo "fuzz_$t: findings in build-fuzz/crashes/"
    status=1
  fi
done
exit $status
