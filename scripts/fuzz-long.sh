#!/usr/bin/env bash
# fuzz-long.sh [seconds] [parallel] [build-dir]: runs every libFuzzer target of a fuzz build
# (default build-fuzz, as scripts/test.sh configures it) for a while each (default 600 s),
# a few at a time (default 2), from the seeds in fuzz/corpus, and prints a Markdown table of
# what each run did: executions, executions per second, the edges and features it covered,
# the inputs it kept, and its findings (crash, leak, time-out, out-of-memory files). New
# inputs go to a scratch folder, not into the seeds; findings stay in build-dir/findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
parallel=${2:-2}
build=${3:-build-fuzz}
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"

run_one() {
  local f=$1 name corpus
  name=$(basename "$f")
  corpus=("$work/$name.corpus")
  mkdir -p "${corpus[0]}"
  [ -d "fuzz/corpus/$name" ] && corpus+=("fuzz/corpus/$name")
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "${corpus[@]}" >"$work/$name.log" 2>&1 || true
}

targets=("$build"/fuzz/fuzz_*)
running=0
for f in "${targets[@]}"; do
  [ -x "$f" ] || continue
  run_one "$f" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n; running=$((running - 1)); fi
done
wait

echo "| target | executions | per second | edges | features | inputs kept | findings |"
echo "|---|---|---|---|---|---|---|"
for f in "${targets[@]}"; do
  name=$(basename "$f")
  log="$work/$name.log"
  [ -f "$log" ] || continue
  runs=$(awk '/^stat::number_of_executed_units:/ { print $2 }' "$log")
  rate=$(awk '/^stat::average_exec_per_sec:/ { print $2 }' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  kept=$(find "$work/$name.corpus" -type f | wc -l)
  found=$(find "$build/findings" -name "$name-*" -type f | wc -l)
  echo "| $name | ${runs:-?} | ${rate:-?} | ${cov:-?} | ${ft:-?} | $kept | $found |"
done
