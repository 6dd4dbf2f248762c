#!/usr/bin/env bash
# check-installed.sh <build-dir>: installs the build into a scratch prefix inside it, builds
# the out-of-tree host examples/host against that tree twice (through find_package(kvtll)
# and through pkg-config) and runs both on a scratch copy of the sample installation; the
# shell completion scripts and the manual page must be installed too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
scratch=$build/installed-host
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for made in share/bash-completion/completions/kvtdiag share/zsh/site-functions/_kvtdiag share/man/man1/kvtdiag.1; do
  [ -s "$scratch/prefix/$made" ] || { echo "not installed: $made" >&2; exit 1; }
done

cmake -S "$root/examples/host" -B "$scratch/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/cmake" >/dev/null

pc=$(find "$scratch/prefix" -name kvtll.pc)
export PKG_CONFIG_PATH=$(dirname "$pc")
# shellcheck disable=SC2046 # the flags are separate words
"${CXX:-c++}" -std=c++20 "$root/examples/host/main.cpp" -o "$scratch/kvtll-host-pkgconfig" \
  $(pkg-config --cflags --libs kvtll) -Wl,-rpath,"$(pkg-config --variable=libdir kvtll)"

cp -r "$root/sample" "$scratch/installation"
for host in "$scratch/cmake/kvtll-host" "$scratch/kvtll-host-pkgconfig"; do
  out=$(XDG_CONFIG_HOME="$scratch/config" "$host" "$scratch/installation")
  if ! grep -q '^products: [1-9]' <<<"$out" || ! grep -qx 'DATA\*0.5+1 at DATA=20: 11' <<<"$out"; then
    echo "$host gave:" >&2
    echo "$out" >&2
    exit 1
  fi
done
echo "installed package: hosts built through find_package and pkg-config ran"
