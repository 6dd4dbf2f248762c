#!/usr/bin/env bash
# deps.sh [--tests]: installs the Debian packages the build needs, and with --tests those
# the tests, benchmarks and fuzz targets need too; only those that are missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config ccache nodejs
          libpugixml-dev libcli11-dev nlohmann-json3-dev libcpp-httplib-dev libcairo2-dev)
tests=false
if [ "${1:-}" = --tests ]; then
  tests=true
  packages+=(clang libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev locales chromium)
fi
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The page of kvtdiag serve: its chart library, and the driver of the browser that tests it,
# as the lock file pins them.
web=$(cd "$(dirname "$0")/../web" && pwd)
if ! command -v npm >/dev/null; then   # a nodejs of its own may bring it
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq npm
fi
if [ ! -f "$web/node_modules/.package-lock.json" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi

# One locale with a decimal comma, so the tests can prove numbers ignore the locale.
if $tests && ! locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$'; then
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
