#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, the same tests built
# with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, and a
# short run of every fuzz target (FUZZ_SECONDS each, 30 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
echo "== release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
echo "== sanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release -DSHAPEGP_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
echo "== fuzz smoke run"
scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
