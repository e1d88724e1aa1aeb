#!/usr/bin/env bash
# Runs the benchmarks of the store (tarven_bench), the estimate
# (tarven_report_bench) and re-pricing (tarven_quote_items_bench) of an
# earlier revision and of the working tree in one run: both built in Release
# the same way, then ROUNDS rounds in which each program runs once on each
# side, the side that goes first taking turns, so that a busy moment of the
# machine falls on both alike. For each benchmark it prints the median of the
# rounds on each side with the lowest and highest round, the ratio of the
# medians, and whether the new median lies beyond the old side's spread. The
# estimate's program repeats each measure itself and gives its median, which
# counts as the round's figure.
#
# Usage: bench/compare_revisions.sh [OLD [ROUNDS]]
#   OLD: a git revision, main unless given; ROUNDS: 7 unless given, at least 3
#
# Needs git and what the build needs; builds in a temporary folder, which it
# removes, and installs nothing.

set -euo pipefail
export LC_ALL=C

old=${1:-main}
rounds=${2:-7}
if ! [[ $rounds =~ ^[0-9]+$ ]] || ((rounds < 3)); then
  echo "usage: bench/compare_revisions.sh [OLD [ROUNDS]]   (ROUNDS at least 3)" >&2
  exit 2
fi

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
old_commit=$(git -C "$source_dir" rev-parse --verify --quiet "$old^{commit}") || {
  echo "compare_revisions.sh: no revision $old" >&2
  exit 2
}
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/tarven-compare-XXXXXX")
trap 'rm -rf "$work_dir"' EXIT

programs=(tarven_bench tarven_report_bench tarven_quote_items_bench)

build() {
  local side=$1 tree=$2
  echo "== Building $side in Release"
  cmake -S "$tree" -B "$work_dir/build-$side" -DCMAKE_BUILD_TYPE=Release -DTARVEN_TESTS=OFF -DTARVEN_BENCHMARKS=ON \
    > "$work_dir/configure-$side.log" || { cat "$work_dir/configure-$side.log" >&2; exit 1; }
  cmake --build "$work_dir/build-$side" --parallel --target "${programs[@]}" > "$work_dir/build-$side.log" ||
    { tail -50 "$work_dir/build-$side.log" >&2; exit 1; }
}

mkdir "$work_dir/old-tree"
git -C "$source_dir" archive "$old_commit" | tar -x -C "$work_dir/old-tree"
build old "$work_dir/old-tree"
build new "$source_dir"

# One run of a program: lines "NAME UNIT VALUE" of its real times, a
# repeated measure by its median.
measure() {
  "$1" --benchmark_min_time=0.2 --benchmark_format=csv 2> "$work_dir/errors.log" | awk -F, '
    NR > 1 {
      gsub(/"/, "", $1)
      if ($9 == "true") { print "skipped: " $1 ": " $10 > "/dev/stderr"; next }
      if ($1 ~ /_(mean|stddev|cv|min|max)$/) next
      sub(/_median$/, "", $1)
      print $1, $5, $3
    }' || { tail -5 "$work_dir/errors.log" >&2; exit 1; }
}

echo
echo "== $rounds rounds, old $(git -C "$source_dir" rev-parse --short "$old_commit") against the working tree" \
  "($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
for ((round = 1; round <= rounds; ++round)); do
  if ((round % 2)); then sides=(old new); else sides=(new old); fi
  for program in "${programs[@]}"; do
    for side in "${sides[@]}"; do
      measure "$work_dir/build-$side/bench/$program" | sed "s/^/$side $program:/"
    done
  done
  echo "  round $round of $rounds done" >&2
done > "$work_dir/results.txt"

# For each benchmark: each side's median, lowest and highest round, the
# ratio of the medians, and whether the new median lies outside the old
# side's range.
sort -k2,2 -k1,1 -k4,4g "$work_dir/results.txt" | awk '
  function median(list, count) {
    return count % 2 ? list[(count + 1) / 2] : (list[count / 2] + list[count / 2 + 1]) / 2
  }
  function shown(value) { return sprintf(value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.3g", value) }
  function flush() {
    if (name == "" || !counts["old"] || !counts["new"]) return
    for (side in counts) {
      n = counts[side]
      for (i = 1; i <= n; ++i) list[i] = values[side, i]
      mid[side] = median(list, n); low[side] = list[1]; high[side] = list[n]
    }
    verdict = mid["new"] > high["old"] ? "slower beyond the spread" : \
              mid["new"] < low["old"] ? "faster beyond the spread" : "within the spread"
    printf "  %-58s %-2s old %7s (%s to %s)  new %7s (%s to %s)  %5.3f  %s\n", name, unit,
           shown(mid["old"]), shown(low["old"]), shown(high["old"]),
           shown(mid["new"]), shown(low["new"]), shown(high["new"]), mid["new"] / mid["old"], verdict
  }
  $2 != name { flush(); name = $2; unit = $3; delete counts; delete values }
  { values[$1, ++counts[$1]] = $4 }
  END { flush() }'
