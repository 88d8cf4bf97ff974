#!/usr/bin/env bash
# Installs the Debian packages that shapegp needs to build, test, fuzz and benchmark.
# Does nothing when they are all present already.
set -euo pipefail
pkgs=(cmake g++ make pkg-config libpcre2-dev libgsl-dev libopenblas-dev libopenblas-serial-dev liblapack-dev
      libgtest-dev libgmock-dev libbenchmark-dev python3 clang libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
