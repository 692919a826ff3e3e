#!/usr/bin/env bash
# Builds the fuzz targets of the stored-format readers with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, writes their seed inputs
# and runs each target for a bounded time. Not part of the test suite.
#
#   scripts/run-fuzz.sh [TARGET...]   (default: every target built)
#
# FUZZ_SECONDS (default 60) bounds each run; FUZZ_JOBS (default 6) the
# build. The corpus grows in build/fuzz/corpus/<target>; a crash leaves its
# input in build/fuzz/findings/<target>/ and makes the script fail (reproduce
# with: build/fuzz/fuzz/fuzz_<target> <input>). Turn each into a test.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS=${FUZZ_JOBS:-6}
BUILD_DIR=${BUILD_DIR:-build/fuzz}
TARGETS=("$@")

# clang and its libFuzzer runtime are optional dependencies of the project.
fuzzer_works() {
  command -v clang++ >/dev/null &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null 2>/dev/null
}
if ! fuzzer_works; then
  scripts/install-deps.sh --fuzz
else
  scripts/install-deps.sh
fi
fuzzer_works || { echo "clang++ -fsanitize=fuzzer does not link" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DNAV_FUZZ=ON -DNAV_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Sanitize >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target nav_fuzzers

CORPUS=$BUILD_DIR/corpus
FINDINGS=$BUILD_DIR/findings
SEEDS=$BUILD_DIR/seeds
rm -rf "$SEEDS"
for writer in "$BUILD_DIR"/fuzz/fuzz_seeds*; do
  if [ -f "$writer" ] && [ -x "$writer" ]; then "$writer" "$SEEDS"; fi
done
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in "$BUILD_DIR"/fuzz/fuzz_*; do
    name=$(basename "$f")
    if [ -f "$f" ] && [ -x "$f" ] && [[ "$name" != fuzz_seeds* ]]; then TARGETS+=("${name#fuzz_}"); fi
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
summary=()
for t in "${TARGETS[@]}"; do
  mkdir -p "$CORPUS/$t" "$FINDINGS/$t"
  log=$BUILD_DIR/fuzz_$t.log
  start=$(date +%s)
  status=0
  "$BUILD_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$FINDINGS/$t/" "$CORPUS/$t" "$SEEDS/$t" >"$log" 2>&1 || status=$?
  took=$(( $(date +%s) - start ))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    summary+=("$t: FAILED after ${took}s ($runs runs, $cov) - see $log and $FINDINGS/$t/")
  else
    summary+=("$t: ok, ${took}s, $runs runs, $cov")
  fi
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "findings in: ${failed[*]}" >&2
  exit 1
fi
