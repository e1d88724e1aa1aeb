#!/usr/bin/env bash
# Builds TARVEN in Release (folder build-bench/), runs every benchmark program
# that the bench folder builds RUNS times over (short repetitions interleaved
# at random, so that a busy moment of the machine falls on all of them alike),
# and prints each benchmark's median with the lowest and highest run, and the
# ratio of each benchmark BM_X (with its arguments, BM_X/10000) to its floor
# BM_X_Floor (BM_X_Floor/10000), and the ratio that a benchmark timing its
# work and its floor in turns reports itself (over_floor). Then it times the
# estimate of a quote of 10,000 items through a real terminal as a user waits
# for it (tmux, from the key to the menu back, the key after 20 ms idle)
# against the same estimate printed in process in the same rounds, after the
# same idle and back to back, each run's own ratios with their quartiles
# beside the ratios of the medians, and the same wait with no work (F10 back
# to the menu); on files of 100,000 records made for the purpose it compares
# a whole `tarven-files dump` with a bare `sqlite3` select of every key and
# image, process against process; and it measures peak memory: of the file utility, of the record
# manager reading all three files as the program's heaviest runs do, and of
# the screen program at each of its heaviest pieces of work on files of
# 1,000,000 records. Last, where PostgreSQL's server programs are installed,
# the shared database's import and copy beside psql's \copy in one
# transaction (bench/shared_bulk_bench).
#
# Usage: bench/run_benchmarks.sh [RUNS]      RUNS: 15 unless given, at least 3
#
# Needs what the build needs (cmake, a C++20 compiler, pkg-config, the
# development files of ncursesw, SQLite and Google Benchmark), python3 to
# read the benchmarks' results, tmux for the terminal measures, and for the
# whole-process measures the sqlite3 program (Debian package sqlite3) and GNU
# time as /usr/bin/time (package time). It installs nothing.

set -euo pipefail
export LC_ALL=C

runs=${1:-15}
if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 3)); then
  echo "usage: bench/run_benchmarks.sh [RUNS]   (RUNS at least 3)" >&2
  exit 2
fi

missing=()
for tool in cmake pkg-config python3 tmux sqlite3 /usr/bin/time; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "run_benchmarks.sh: missing: ${missing[*]} (Debian packages cmake, pkg-config, python3, tmux, sqlite3, time)" >&2
  exit 1
fi

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$source_dir/build-bench
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/tarven-bench-XXXXXX")
trap 'rm -rf "$work_dir"' EXIT

echo "== Building Release in build-bench/"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARVEN_TESTS=OFF -DTARVEN_BENCHMARKS=ON \
  > "$work_dir/configure.log" || { cat "$work_dir/configure.log" >&2; exit 1; }
cmake --build "$build_dir" --parallel > "$work_dir/build.log" || { tail -50 "$work_dir/build.log" >&2; exit 1; }

# Reads lines "NAME UNIT VALUE", any number per name, and prints for each name
# its median, lowest and highest value and the number of values, sorted by
# name.
summarise() {
  sort -k1,1 -k3,3g | awk '
    function flush() {
      if (count == 0) return
      median = count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
      printf "%s %s %.6g %.6g %.6g %d\n", name, unit, median, values[1], values[count], count
    }
    $1 != name { flush(); name = $1; unit = $2; count = 0 }
    { values[++count] = $3 }
    END { flush() }'
}

# Prints summarised lines as a table, then the ratio of each BM_X to its
# BM_X_Floor, arguments alike (BM_X/10000 to BM_X_Floor/10000), and the
# ratios that benchmarks timed in turns with their floors.
report() {
  awk '
    function shown(value) { return sprintf(value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.2f", value) }
    $2 == "ratio" {
      sub(/:over_floor$/, "", $1)
      inTurns[++turned] = sprintf("  ratio in turns %-29s %8.2f     lowest %.2f highest %.2f (%d runs; each the median of" \
                                  " its iterations, each the work over its floor)", $1, $3, $4, $5, $6)
      next
    }
    { name[NR] = $1; median[$1] = $3
      printf "  %-44s %8s %-3s lowest %-8s highest %-8s (%d runs)\n", $1, shown($3), $2, shown($4), shown($5), $6 }
    END {
      for (i = 1; i <= turned; ++i) print inTurns[i]
      for (i = 1; i <= NR; ++i) {
        floor = name[i]; slash = index(floor, "/")
        head = slash ? substr(floor, 1, slash - 1) : floor; tail = slash ? substr(floor, slash) : ""
        if (head !~ /_Floor$/) continue
        base = substr(head, 1, length(head) - 6) tail
        if (base in median && median[floor] > 0)
          printf "  ratio %-38s %8.2f     (median over median of its floor)\n", base, median[base] / median[floor]
      }
    }'
}

# Reads Google Benchmark's JSON results and prints "NAME UNIT VALUE" for every
# single run (not the aggregates), the wall time of each iteration, and for a
# benchmark that times its work and its floor in turns its own ratio of the
# two ("NAME:over_floor ratio VALUE"); a benchmark that skipped itself with an
# error is named on standard error.
single_runs() {
  python3 -c '
import json, sys
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run.get("run_type") == "aggregate":
        continue
    name = run.get("run_name", run["name"])
    if run.get("error_occurred"):
        print("  " + name + ": " + run.get("error_message", "error"), file=sys.stderr)
        continue
    print(name, run["time_unit"], run["real_time"])
    if "over_floor" in run:
        print(name.replace("/manual_time", "") + ":over_floor", "ratio", run["over_floor"])
' "$1"
}

is_benchmark_program() {
  grep -qa -- benchmark_list_tests "$1" || ldd "$1" 2> /dev/null | grep -q libbenchmark
}

echo
echo "== Benchmarks, $runs interleaved repetitions each ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores)"
found=0
while IFS= read -r program; do
  is_benchmark_program "$program" || continue
  found=1
  echo "-- ${program#"$build_dir"/}"
  if ! "$program" --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
      --benchmark_out="$work_dir/results.json" --benchmark_out_format=json > /dev/null 2> "$work_dir/errors.log"; then
    echo "  failed:" >&2
    tail -5 "$work_dir/errors.log" >&2
    continue
  fi
  single_runs "$work_dir/results.json" | summarise | tee -a "$work_dir/all.txt" | report
done < <(find "$build_dir/bench" -maxdepth 2 -type f -perm -u+x | sort)
((found)) || echo "  no benchmark programs found under build-bench/bench" >&2

echo
echo "== Checks"
"$build_dir/bench/tarven_three_decimal_check" | sed 's/^/  re-pricing rounding without text against the text read back: /'
"$build_dir/bench/tarven_number_form_check" | sed 's/^/  printed number forms against their rule spelled out: /'

echo
echo "== The estimate of 10,000 items through a real terminal (tmux, key to menu back, the key after 20 ms idle),"
echo "   $runs runs, each beside the estimate in process after the same idle and back to back, and the same"
echo "   wait with no work (F10 back to the menu)"
python3 "$source_dir/bench/terminal_estimate.py" "$build_dir" "$runs" 10000 | tee "$work_dir/terminal_runs.txt" |
  summarise > "$work_dir/terminal.txt"
report < "$work_dir/terminal.txt"
# Each run's own ratios, the estimate through the terminal over the same
# estimate in process of that run, which a slow spell moves less.
python3 - "$work_dir/terminal_runs.txt" << 'EOF_RATIOS'
import statistics, sys
through = "Estimate_10000_ThroughTheTerminal"
beside = {"Estimate_10000_InProcessAfterPause": "after the same idle", "Estimate_10000_InProcess": "back to back"}
over = {name: [] for name in beside}
measured = {}
for line in open(sys.argv[1]):
    name, _, value = line.split()
    measured[name] = float(value)
    # A run prints its estimate in process back to back first and after the
    # same idle last, so that its three estimates are all in at its last.
    if name == "Estimate_10000_InProcessAfterPause":
        for other in over:
            over[other].append(measured[through] / measured[other])
for other, label in beside.items():
    ratios = over[other]
    if len(ratios) >= 2:
        low, _, high = statistics.quantiles(ratios, n=4)
        print(f"  ratio in turns {'through the terminal, ' + label:<41} {statistics.median(ratios):5.2f}     quartiles "
              f"{low:.2f} to {high:.2f} ({len(ratios)} runs; each run's own, over the estimate in process {label})")
EOF_RATIOS
awk '{ median[$1] = $3 } END {
       through = median["Estimate_10000_ThroughTheTerminal"]
       if (through > 0 && median["Estimate_10000_InProcessAfterPause"] > 0)
         printf "  ratio %-38s %8.2f     (over the estimate in process after the same idle, same rounds)\n",
                "estimate through the terminal", through / median["Estimate_10000_InProcessAfterPause"]
       if (through > 0 && median["Estimate_10000_InProcess"] > 0)
         printf "  ratio %-38s %8.2f     (over the estimate in process back to back, same rounds)\n",
                "the same, against back to back", through / median["Estimate_10000_InProcess"]
       if (through > 0 && ("Menu_ThroughTheTerminal" in median))
         printf "  %-44s %8.2f ms  (the estimate through the terminal less the wait with no work)\n",
                "estimate through the terminal, its own", through - median["Menu_ThroughTheTerminal"] }' \
  "$work_dir/terminal.txt"

echo
echo "== Whole process on files of 100,000 records each"
data=$work_dir/data
mkdir "$data"
"$build_dir/bench/tarven_make_bench_files" "$data" 100000
item_file=$data/TRVNITM.DAT
dump=("$build_dir/tarven-files" dump "$item_file")
select=(sqlite3 "$item_file" "SELECT key, image FROM records")

lines=$("${dump[@]}" | wc -l)
if ((lines != 100000)); then
  echo "run_benchmarks.sh: the dump gave $lines lines where 100000 belong" >&2
  exit 1
fi
"${select[@]}" > /dev/null  # both start from a warm file cache

milliseconds() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null
  local end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", (end - start) * 1000 }'
}

for ((run = 0; run < 3 * runs; ++run)); do
  echo "tarven-files_dump ms $(milliseconds "${dump[@]}")"
  echo "sqlite3_select ms $(milliseconds "${select[@]}")"
done | summarise > "$work_dir/process.txt"
report < "$work_dir/process.txt"
awk '{ median[$1] = $3 } END {
       printf "  ratio %-38s %8.2f     (dump over select)\n", "tarven-files dump", median["tarven-files_dump"] / median["sqlite3_select"] }' \
  "$work_dir/process.txt"

echo
echo "== Peak memory (resident), files of 100,000 records each"
dump_peak=$( { /usr/bin/time -f %M "${dump[@]}" > /dev/null; } 2>&1 | tail -1)
store_peak=$("$build_dir/bench/tarven_store_memory" "$data" 2> /dev/null)
awk -v dump="$dump_peak" -v store="$store_peak" 'BEGIN {
  printf "  %-44s %8.1f MB\n", "tarven-files dump of the item file", dump * 1024 / 1e6
  printf "  %-44s %8.1f MB\n", "record manager reading all three files twice", store * 1024 / 1e6 }'

echo
echo "== Peak memory (resident) of the screen program, files of 1,000,000 records each, quotes of 10,000 items"
python3 "$source_dir/bench/screen_memory.py" "$build_dir" 1000000 10000 |
  awk '{ printf "  %-44s %8.1f MB\n", $1, $3 }'

# ---- The shared database's bulk work beside psql's \copy, on a server of its
# own (bench/shared_bulk_bench); it says so and is skipped where PostgreSQL's
# server programs are not installed.
echo
"$source_dir/bench/shared_bulk_bench" "$build_dir" "$runs" || (($? == 3))
