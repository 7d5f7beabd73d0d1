# Sourced by scripts/test.sh --sanitize and scripts/fuzz.sh: one clang build in build-asan serves
# both the sanitized suite and the libFuzzer targets, so the game is compiled once for the two.
# AddressSanitizer and UndefinedBehaviorSanitizer everywhere, with the fuzzer's coverage hooks (which
# only cost time when a fuzzer links them). -O1 with line tables: the sanitizers' usual setting,
# and the stack traces still name file and line.
sanitized_build=build-asan
sanitized_flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

sanitized_configure() {
  # A build-asan left by the older gcc setup is configured anew (a compiler cannot change in place).
  if [ -f "$sanitized_build/CMakeCache.txt" ] && ! grep -q 'CMAKE_CXX_COMPILER:.*clang' "$sanitized_build/CMakeCache.txt"; then
    rm -rf "$sanitized_build"
  fi
  # The songs and the pack come out the same from any build's content tool; a normal build's is
  # several times faster than a sanitized one. CI, which has just built one, names it in
  # TEMPOSIGHT_SANITIZED_CONTENT_TOOL; otherwise the sanitized build runs its own.
  local content_tool=${TEMPOSIGHT_SANITIZED_CONTENT_TOOL:-}
  CC=clang CXX=clang++ cmake -S . -B "$sanitized_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DTEMPOSIGHT_CONTENT_TOOL=$content_tool" \
    -DTEMPOSIGHT_FUZZ=ON -DTEMPOSIGHT_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$sanitized_flags" "-DCMAKE_CXX_FLAGS=$sanitized_flags" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" "$@"
}
