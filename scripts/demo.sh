#!/usr/bin/env bash
# Builds kvtdiag and the ECU simulator and runs a whole diagnosis against two simulated ECUs
# (the sample's CAN ECU and its length-framed serial one) on a scratch copy of the sample
# installation: identification, DTCs with their freeze values, a short logged watch of the
# live data, the whole history, one function test, and the logs shown and plotted; then the
# import of a result file of the older tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$SECONDS
scripts/deps.sh
# A build of its own: only what the demo runs, optimised for size, as a unity build (each
# compiler run takes a batch of sources, so the heavy headers are read and their templates
# compiled once a batch, not once a file: a third of the time of a plain build); the
# tests' build keeps its options.
scripts/build.sh build-demo -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_UNITY_BUILD=ON -DKVTLL_BUILD_TESTS=OFF \
    -DKVTLL_BUILD_BENCH=OFF
kvtdiag=build-demo/tools/kvtdiag/kvtdiag
ecusim=build-demo/tools/kvt-ecusim/kvt-ecusim

"$kvtdiag" --version

# A diagnosis writes its logs (DeviceDebug.log, CONF/<model>/Log/...) into the
# installation, and the host profile remembers the protocol: both go to a scratch folder,
# so the sample in the repository stays as it is.
work=$(mktemp -d "${TMPDIR:-/tmp}/kvtll-demo.XXXXXX")
cp -R sample "$work/sample"
install="$work/sample"
profile="$work/host-profile.ini"
plots=build-demo/plots   # the plots stay to be looked at; the scratch folder goes
mkdir -p "$plots"
simulators=()
stop_simulators() {
    for pid in "${simulators[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop_simulators EXIT
trap 'exit 130' INT TERM

# Starts the simulated diagnostic interface with the ECU of a scenario on a pseudo-terminal
# and sets $port to its device. Its first line is the device, the second "ready ..." once
# it serves.
plug_in() {
    local out="$work/$1.out"
    "$ecusim" "sample/sim/$1.scenario" >"$out" 2>&1 &
    simulators+=($!)
    for _ in $(seq 100); do
        grep -q '^ready' "$out" 2>/dev/null && break
        if ! kill -0 "${simulators[-1]}" 2>/dev/null; then
            echo "demo: the simulator did not start:" >&2
            cat "$out" >&2
            exit 1
        fi
        sleep 0.1
    done
    if ! grep -q '^ready' "$out"; then
        echo "demo: the simulator did not get ready" >&2
        exit 1
    fi
    port=$(head -n 1 "$out")
    sed -n 2p "$out"
}

step() { printf '\n$ kvtdiag %s\n' "$*"; }
run() { "$kvtdiag" "$@" --install "$install" --profile "$profile"; }

# The newest log of a kind that the diagnosis of a product wrote.
latest_log() {
    run --json log list --device "$1" --kind "$2" --latest | sed -n 's/^ *"file": "\(.*\)",$/\1/p'
}

# A whole diagnosis of one ECU: the pages that read it, one function test (test mode is
# started and ended around it), and its logs shown and plotted.
diagnose() {
    local product=$1 scenario=$2 test=$3 method=$4
    printf '\n== %s (simulator scenario %s)\n' "$product" "$scenario"
    plug_in "$scenario"
    for command in identify dtc "datalist --watch --count 3 --log" history; do
        step "$command" --port "$port" --install sample
        # shellcheck disable=SC2086 # the command's words
        run $command --port "$port"
    done
    step test run "$test" --method "$method" --yes --port "$port" --install sample
    run test run "$test" --method "$method" --yes --port "$port"
    local datalist
    datalist=$(latest_log "$product" datalist)
    step log show "'$datalist'"
    run log show "$datalist"
    step log plot "'$datalist'" -o "$plots/$product.svg"
    run log plot "$datalist" -o "$plots/$product.svg"
}

step products --install sample
run products

diagnose CN600 default FT_BEACON ON
diagnose LF400 lf400 FT_FAN ON

# A DTC read-out of the older tool, converted through the LF400 model's unit mapping and
# read back through the DTC page.
step import sample/legacy/DTC_LF400.csv --device LF400 --install sample
run import sample/legacy/DTC_LF400.csv --device LF400

cat <<EOF

The browser host against the simulator: in one terminal
    $ecusim sample/sim/lf400.scenario
(its first line is the device), in another, on a scratch copy of sample/
    $kvtdiag serve --port DEVICE --install COPY
then open the address it prints in a browser on this machine; Ctrl-C stops it.
EOF

printf '\nThe demo took %d s, building included.\n' "$((SECONDS - started))"
