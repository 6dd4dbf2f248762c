#!/usr/bin/env bash
# Builds kvtdiag and the ECU simulator and runs a diagnosis against the simulator
# on the sample installation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/build.sh build -DKVTLL_BUILD_TESTS=OFF -DKVTLL_BUILD_BENCH=OFF
kvtdiag=build/tools/kvtdiag/kvtdiag

"$kvtdiag" --version
"$kvtdiag" --help
