#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for SECONDS seconds
# (default 30): all of fuzz/fuzz_*.cpp, or the TARGETs named (newick, stat, ...).
# Each run starts from a scratch copy of fuzz/seeds/<name>/ and
# fuzz/regress/<name>/. Prints the runs done per target; exits non-zero when
# any target finds a crash, a sanitizer report, an unexpected exception, a
# timeout or an oversized allocation, leaving the input in fuzz/findings/<name>/.
#   usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
secs=${1:-30}
[ $# -gt 0 ] && shift
case "$secs" in ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 64 ;; esac

# The project's packages, clang and its sanitizer and libFuzzer runtimes among them.
scripts/setup.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSHAPEGP_FUZZ=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/fuzz_*.cpp; do
    n=$(basename "$src" .cpp)
    targets+=("${n#fuzz_}")
  done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/shapegp-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for t in "${targets[@]}"; do
  exe=build-fuzz/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "$t: no fuzz target fuzz/fuzz_$t.cpp" >&2
    failed+=("$t")
    continue
  fi
  corpus=$work/$t/corpus
  findings=$root/fuzz/findings/$t
  mkdir -p "$corpus" "$work/$t/tmp" "$findings"
  for d in fuzz/seeds/$t fuzz/regress/$t; do
    [ -d "$d" ] && find "$d" -maxdepth 1 -type f -exec cp {} "$corpus"/ \;
  done
  # Inputs that hold several files (cut at NUL bytes) may be longer.
  case "$t" in lists|chunk|treefile) max_len=8192 ;; *) max_len=4096 ;; esac
  log=$work/$t/log
  status=0
  TMPDIR=$work/$t/tmp "$exe" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -max_len=$max_len -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
  [ -n "$runs" ] || runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "$t: ${runs:-?} runs in ${secs} s, no finding"
    rmdir "$findings" 2>/dev/null || true
  else
    echo "$t: FINDING (exit status $status) after ${runs:-?} runs"
    grep -E '^==[0-9]+==ERROR|runtime error|SUMMARY|terminate called|what\(\)|Test unit written' "$log" | head -20 || true
    cp "$log" "$findings/log.txt"
    echo "$t: input and log in fuzz/findings/$t/ (keep the input in fuzz/regress/$t/ once fixed)"
    failed+=("$t")
  fi
done
rmdir "$root/fuzz/findings" 2>/dev/null || true

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no finding"
