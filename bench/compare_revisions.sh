#!/usr/bin/env bash
# Builds an earlier revision and the working tree in Release, the same way,
# in a temporary folder, and compares the benchmarks of the store
# (tarven_bench), the estimate (tarven_report_bench) and re-pricing
# (tarven_quote_items_bench) of the two with bench/compare_builds, ROUNDS
# rounds each, in one run.
#
# Usage: bench/compare_revisions.sh [OLD [ROUNDS]]
#   OLD: a git revision, main unless given; ROUNDS: 7 unless given, at least 3
#
# Needs git and what the build needs; removes what it built, and installs
# nothing.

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

echo
echo "== $rounds rounds, old $(git -C "$source_dir" rev-parse --short "$old_commit") against the working tree" \
  "($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
for program in "${programs[@]}"; do
  echo "-- $program"
  "$source_dir/bench/compare_builds" "$work_dir/build-old" "$work_dir/build-new" "$program" "$rounds" \
    --benchmark_min_time=0.2
done
