#!/usr/bin/env bash
# Sets up, builds and runs one bundled example: align, unalign, chunk, sl or qf.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-unalign}
[ -d "examples/$mode" ] || { echo "no example named $mode" >&2; exit 1; }
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target shapegp
cd "examples/$mode"
mkdir -p records
../../build/shapegp
echo "results in examples/$mode:"
ls -l stats_all.txt stats_best.txt records/ proj_mat.txt 2>/dev/null || true
