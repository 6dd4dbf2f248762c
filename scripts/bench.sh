#!/usr/bin/env bash
# Builds and runs every benchmark in one process, so the ratios between them come from
# one run on one machine state. Extra arguments go to the benchmark binary (e.g.
# --benchmark_filter=Exchange).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh build
build/bench/kvtll_bench "$@"
