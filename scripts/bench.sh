#!/usr/bin/env bash
# Times whole shapegp runs on the simulated tree data and prints each time as
# a ratio to a fixed reference workload measured in the same invocation, with
# the peak resident memory of each run.
#
#   scripts/bench.sh [CASE...]        CASE: unalign, unalign-large, align,
#                                     share, share-align (default: all of them)
#
# share runs the unalign yule_50_1000 case once more with bench_run_share,
# which times the scorer and every individual operation inside the same run
# (same seed, same result) and shows how the run's time divides between
# scoring, loading the data and the search engine's own work; share-align
# does the same for the align case.
#
# Environment:
#   BENCH_BUILD_DIR  build directory (default: build)
#   BENCH_DATA       directory of the tree files (default: ../shared/data beside the checkout)
#   BENCH_REPEAT     runs per case; the fastest counts (default: 1)
#   SHAPEGP          a shapegp binary to time instead of building one
#                    (the share case then needs SHAPEGP_SHARE, a bench_run_share binary)
#
# Every run works in a fresh temporary directory tree, three levels below a
# fresh root (so no control file above it is picked up), with its own
# records/ directory and one control file.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${BENCH_BUILD_DIR:-build}
data=${BENCH_DATA:-$repo/../shared/data}
repeat=${BENCH_REPEAT:-1}
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(unalign unalign-large align share share-align)
for c in "${cases[@]}"; do
  case $c in
    unalign | unalign-large | align | share | share-align) ;;
    *) echo "bench: unknown case $c (unalign, unalign-large, align, share, share-align)" >&2; exit 1 ;;
  esac
done
[ -d "$data" ] || { echo "bench: no data directory $data (set BENCH_DATA)" >&2; exit 1; }
data=$(cd "$data" && pwd)

scripts/setup.sh
share_tool=""
if [ -n "${SHAPEGP:-}" ]; then
  shapegp=$(readlink -f "$SHAPEGP")
  [ -n "${SHAPEGP_SHARE:-}" ] && share_tool=$(readlink -f "$SHAPEGP_SHARE")
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target shapegp bench_run_share >/dev/null
  shapegp=$(readlink -f "$build/shapegp")
  share_tool=$(readlink -f "$build/bench_run_share")
fi
# The two tools use nothing of the project: built on their own, so that they
# do not wait on the project's libraries.
tools="$build/bench-tools"
mkdir -p "$tools"
for t in bench_run_ref bench_run_measure; do
  if [ ! -x "$tools/$t" ] || [ "bench/$t.cpp" -nt "$tools/$t" ]; then
    ${CXX:-g++} -std=c++20 -O2 -o "$tools/$t" "bench/$t.cpp"
  fi
done
ref_tool=$(readlink -f "$tools/bench_run_ref")
measure=$(readlink -f "$tools/bench_run_measure")

tmp_roots=()
cleanup() { for r in "${tmp_roots[@]}"; do rm -rf "$r"; done; }
trap cleanup EXIT

# The search settings shared by every case.
common_ctl() {
  cat <<EOF
seed : i : 1
max_init_depth : i : 2
n_targets : i : 2
pop_size : i : 200
p_cross : f : 0.3
p_mut : f : 0.3
max_gen : i : 50
max_stasis : i : 50
max_weed : i : 10
weed_scale : f : 0.01
n_report : i : 5
EOF
}

# field NAME LINE: the value of NAME=... in a measurement line.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }

# The reference: a hand-written evaluation of the sum of leaf depths over the
# 2,000 trees of the first case, 1,000 passes; the fastest of three.
ref=""
for _ in 1 2 3; do
  line=$("$ref_tool" "$data/yule_50_1000.tre" "$data/pda_50_1000.tre")
  s=$(field seconds "$line")
  if [ -z "$ref" ] || awk -v a="$s" -v b="$ref" 'BEGIN { exit !(a < b) }'; then ref=$s; fi
done

# new_run_dir MODE FILE1 FILE2: makes a fresh directory tree, writes the
# control file and sets run_root and run_dir.
new_run_dir() {
  run_root=$(mktemp -d "${TMPDIR:-/tmp}/shapegp-bench.XXXXXX")
  tmp_roots+=("$run_root")
  run_dir=$run_root/a/b/c
  mkdir -p "$run_dir/records"
  {
    common_ctl
    echo "${1}_tree1 : s : $data/$2"
    echo "${1}_tree2 : s : $data/$3"
  } >"$run_dir/run.ctl"
}

# The first line of stats_best.txt of the last run of each data file pair.
declare -A best_of

# run_case LABEL MODE FILE1 FILE2: prints one table row.
run_case() {
  local label=$1 mode=$2 f1=$3 f2=$4
  local best_wall="" rss=0 gens="" fit="" k
  for ((k = 0; k < repeat; k++)); do
    local root dir
    new_run_dir "$mode" "$f1" "$f2"
    root=$run_root
    dir=$run_dir
    if ! (cd "$dir" && "$measure" "$root/measure.txt" "$shapegp" >"$root/stdout.txt" 2>"$root/stderr.txt"); then
      echo "bench: the $label run failed:" >&2
      cat "$root/stderr.txt" >&2
      exit 1
    fi
    local line wall kib
    line=$(cat "$root/measure.txt")
    wall=$(field wall "$line")
    kib=$(field maxrss_kib "$line")
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
    [ "$kib" -gt "$rss" ] && rss=$kib
    # What the run did: generations recorded (both phases) and the best raw
    # fitness of the main phase; the same for every repetition.
    gens=$(($(cat "$dir"/records/*.out | wc -l) - 1))
    fit=$(head -n 1 "$dir/stats_best.txt" | cut -f 1)
    best_of[$mode/$f1/$f2]=$(head -n 1 "$dir/stats_best.txt")
  done
  awk -v l="$label" -v w="$best_wall" -v r="$ref" -v m="$rss" -v g="$gens" -v f="$fit" \
    'BEGIN { printf "| %s | %.2f | %.2f | %.1f | %d | %s |\n", l, w, w / r, m / 1024, g, f }'
}

# share_case LABEL MODE FILE1 FILE2: the share table of one run.
share_case() {
  local label=$1 mode=$2 f1=$3 f2=$4
  if [ -z "$share_tool" ]; then
    echo "bench: no bench_run_share binary (set SHAPEGP_SHARE along with SHAPEGP)" >&2
    exit 1
  fi
  new_run_dir "$mode" "$f1" "$f2"
  if ! (cd "$run_dir" && "$share_tool" "$run_root/share.txt" >"$run_root/stdout.txt" 2>"$run_root/stderr.txt"); then
    echo "bench: the share run failed:" >&2
    cat "$run_root/stderr.txt" >&2
    exit 1
  fi
  local best
  best=$(sed -n 's/^best\t//p' "$run_root/share.txt")
  local expected=${best_of[$mode/$f1/$f2]:-}
  if [ -n "$expected" ] && [ "$best" != "$expected" ]; then
    echo "bench: the share run found another best than shapegp: {$best} vs {$expected}" >&2
    exit 1
  fi
  echo
  echo "Where the time of the $label run goes (same run, timed inside):"
  echo
  echo "| part | time (s) | share of the run | calls |"
  echo "|---|---|---|---|"
  awk -F '\t' '$1 != "best" { printf "| %s | %.3f | %.2f%% | %d |\n", $1, $2, $3, $4 }' "$run_root/share.txt"
  awk -F '\t' '
    $1 == "scoring" { score = $3 }
    $1 == "load" { load = $3 }
    $1 ~ /^(random statistics|crossover|mutation|simplification|rescoring|printing|engine)$/ { engine += $3 }
    END { printf "\nscoring %.2f%%, loading the data %.2f%%, the engine'"'"'s own work %.2f%%\n", score, load, engine }
  ' "$run_root/share.txt"
}


echo "shapegp $(git rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)"
echo "reference: hand-written sum of leaf depths, 2,000 trees x 1,000 passes: $ref s"
echo "settings: seed 1, pop_size 200, max_gen 50, max_stasis 50, max_weed 10, n_targets 2, p_cross 0.3, p_mut 0.3, weed_scale 0.01, n_report 5"
header_done=""
for c in "${cases[@]}"; do
  if [[ $c != share* ]] && [ -z "$header_done" ]; then
    echo
    echo "| run | time (s) | time / reference | peak memory (MiB) | generations | best raw fitness |"
    echo "|---|---|---|---|---|---|"
    header_done=1
  fi
  case $c in
    share | share-align) ;;
    unalign) run_case "unalign yule_50_1000 vs pda_50_1000" unalign yule_50_1000.tre pda_50_1000.tre ;;
    unalign-large) run_case "unalign yule_50_10000 vs pda_50_1000" unalign yule_50_10000.tre pda_50_1000.tre ;;
    align) run_case "align coal_20_500 vs pda_20_500" align coal_20_500.tre pda_20_500.tre ;;
  esac
done
for c in "${cases[@]}"; do
  case $c in
    share) share_case "unalign yule_50_1000 vs pda_50_1000" unalign yule_50_1000.tre pda_50_1000.tre ;;
    share-align) share_case "align coal_20_500 vs pda_20_500" align coal_20_500.tre pda_20_500.tre ;;
  esac
done
