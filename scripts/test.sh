#!/usr/bin/env bash
# Builds and runs every test: the normal build, with a host built against its installed
# package, and the demo; then the whole suite again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and a short run of
# each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh --tests

jobs=$(nproc)
# Every test passes the first time or fails for a real reason: no reruns.
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}" | tee -a "$summary"
}

echo "== include order"
scripts/check-includes.sh

echo "== build and test"
scripts/build.sh build
run_ctest build

echo "== installed package (an out-of-tree host)"
scripts/check-installed.sh build

echo "== the demo (its unity build included)"
scripts/demo.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKVTLL_SANITIZE=address,undefined -DKVTLL_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan

echo "== ThreadSanitizer (threaded tests)"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DKVTLL_SANITIZE=thread -DKVTLL_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -L threads --no-tests=ignore

echo "== fuzz targets (short runs)"
CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=Debug -DKVTLL_BUILD_FUZZ=ON -DKVTLL_BUILD_TESTS=OFF -DKVTLL_BUILD_BENCH=OFF
for f in build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus="fuzz/corpus/$(basename "$f")"
  args=(-max_total_time=15 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/)
  [ -d "$corpus" ] && args+=("$corpus")
  echo "-- $(basename "$f")"
  "$f" "${args[@]}" 2>&1 | tail -n 2
done

# One closing line over all the test stages (ctest stops the script on any failure).
passed=$(awk '/tests passed, [0-9]+ tests failed out of/ { n += $NF } END { print n + 0 }' "$summary")
echo "Tests: ${passed:-0} passed, 0 failed"
