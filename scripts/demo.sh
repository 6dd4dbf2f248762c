#!/usr/bin/env bash
# Builds kvtdiag and the ECU simulator and runs a diagnosis against the simulator
# on the sample installation: identification, the pages that only read, and the import
# of a result file of the older tool. Nothing is written to the ECU.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/build.sh build -DKVTLL_BUILD_TESTS=OFF -DKVTLL_BUILD_BENCH=OFF
kvtdiag=build/tools/kvtdiag/kvtdiag
ecusim=build/tools/kvt-ecusim/kvt-ecusim

"$kvtdiag" --version
"$kvtdiag" --help

# A diagnosis writes its logs (DeviceDebug.log, CONF/<model>/Log/...) into the
# installation, and the host profile remembers the protocol: both go to a scratch folder,
# so the sample in the repository stays as it is.
work=$(mktemp -d "${TMPDIR:-/tmp}/kvtll-demo.XXXXXX")
cp -R sample "$work/sample"
install="$work/sample"
profile="$work/host-profile.ini"

# The simulated diagnostic interface with the sample CAN ECU (the CN600 of the sample's
# product list) on a pseudo-terminal. Its first line is the device to open, the second
# "ready ..." once it serves.
"$ecusim" sample/sim/default.scenario >"$work/ecusim.out" 2>&1 &
ecusim_pid=$!
stop_simulator() {
    if kill -0 "$ecusim_pid" 2>/dev/null; then
        kill -TERM "$ecusim_pid" 2>/dev/null || true
        wait "$ecusim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_simulator EXIT
trap 'exit 130' INT TERM

for _ in $(seq 100); do
    grep -q '^ready' "$work/ecusim.out" 2>/dev/null && break
    if ! kill -0 "$ecusim_pid" 2>/dev/null; then
        echo "demo: the simulator did not start:" >&2
        cat "$work/ecusim.out" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^ready' "$work/ecusim.out"; then
    echo "demo: the simulator did not get ready" >&2
    exit 1
fi
port=$(head -n 1 "$work/ecusim.out")
sed -n 2p "$work/ecusim.out"

step() { printf '\n$ kvtdiag %s\n' "$*"; }

step products --install sample
"$kvtdiag" products --install "$install"

step identify --port "$port" --install sample
"$kvtdiag" identify --port "$port" --install "$install" --profile "$profile"

step model show CN600 --install sample
"$kvtdiag" model show CN600 --install "$install"

step formula '"(DATA-40)*0.5"' DATA=130
"$kvtdiag" formula "(DATA-40)*0.5" DATA=130

# The pages that read the ECU; each writes its log into the scratch installation.
for page in dtc datalist history initial-settings simple-diag; do
    step "$page" --port "$port" --install sample
    "$kvtdiag" "$page" --port "$port" --install "$install" --profile "$profile"
done

step test list CN600 --install sample
"$kvtdiag" test list CN600 --install "$install"

# A DTC read-out of the older tool, converted through the LF400 model's unit mapping and
# read back through the DTC page.
step import sample/legacy/DTC_LF400.csv --device LF400 --install sample
"$kvtdiag" import sample/legacy/DTC_LF400.csv --device LF400 --install "$install"
step log show sample/CONF/LF400/Log/Temp/140801_100203_LOG_DTC_07_LF400_SN104711.csv --install sample
"$kvtdiag" log show "$install/CONF/LF400/Log/Temp/140801_100203_LOG_DTC_07_LF400_SN104711.csv" --install "$install"

cat <<EOF

The browser host against the simulator: in one terminal
    $ecusim sample/sim/lf400.scenario
(its first line is the device), in another, on a scratch copy of sample/
    $kvtdiag serve --port DEVICE --install COPY
then open the address it prints in a browser on this machine; Ctrl-C stops it.
EOF
