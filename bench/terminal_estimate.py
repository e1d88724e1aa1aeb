#!/usr/bin/env python3
"""Times the estimate as a user waits for it: the program in tmux on an 80x25
terminal, menu choice 5, the quote number typed, and the time from the Enter
that starts the printing until the main menu is on the terminal again: until
the output that put it there came from tmux, not until the script's reading
of the screen that found it came back (tmux_session.ControlClient.wait_for).

    bench/terminal_estimate.py BUILD_FOLDER RUNS [ITEMS]

BUILD_FOLDER holds tarven and the bench programs; ITEMS (10000 unless given)
is the size of the quote printed, in a data folder made for the run, to
PRINTER.TXT. As a user does, the script lets a moment pass (PAUSE) before
the key it times, so that the program has waited for it, idle, as it waits
for every key a user types. Each run also times, beside it, what it is
compared with: F10 on the quote number's screen until the main menu is
back, the same wait with no work between (the floor of the terminal, the
program's redraw and this script); and the same estimate printed in
process, so that a busy moment of the machine falls on all alike: back to
back, BM_PrintEstimate of bench/report_bench.cpp at ITEMS, and, after the
terminal's estimate, after the same idle each, BM_PrintEstimate_AfterPause,
which is like with like: on some machines the processor is slower for a
while after it has been idle, as it is when either estimate starts, and the
estimates run back to back never are. Prints "NAME ms VALUE" lines, four a
run, for run_benchmarks.sh to summarise. Needs tmux.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import tmux_session

SELECT_TEXT = "Quote Number:"
# The idle before a timed key; BM_PrintEstimate_AfterPause idles as long.
PAUSE = 0.020


def in_process_ms(build, items, benchmark="BM_PrintEstimate"):
    """One repetition of the report benchmark's estimate of ITEMS items, in
    milliseconds an estimate."""
    result = subprocess.run([os.path.join(build, "bench", "tarven_report_bench"),
                             f"--benchmark_filter=^{benchmark}/{items}$", "--benchmark_min_time=0.1",
                             "--benchmark_format=json"], check=True, capture_output=True, text=True)
    runs = [run for run in json.loads(result.stdout)["benchmarks"] if not run.get("error_occurred")]
    if len(runs) != 1 or runs[0]["time_unit"] != "ms":
        raise RuntimeError(f"{benchmark}/{items} gave no time in ms")
    return runs[0]["real_time"]


def shown_since(start, shown):
    """Seconds from start to when the menu came on the terminal; it was not
    there before start, so output came after."""
    if shown is None or shown < start:
        raise RuntimeError("the menu showed without output after the key")
    return shown - start


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: bench/terminal_estimate.py BUILD_FOLDER RUNS [ITEMS]")
    build, runs = sys.argv[1], int(sys.argv[2])
    items = int(sys.argv[3]) if len(sys.argv) == 4 else 10000
    tmux_session.require_tmux("terminal_estimate.py")
    work = tempfile.mkdtemp(prefix="tarven-terminal-bench-")
    try:
        data = os.path.join(work, "data")
        os.mkdir(data)
        tmux_session.make_files(build, data, items, items)
        program = tmux_session.Program(build, data, work)
        try:
            printed = os.path.join(data, "PRINTER.TXT")
            for _ in range(runs):
                print(f"Estimate_{items}_InProcess ms {in_process_ms(build, items):.3f}", flush=True)
                program.keys("5", "Enter")
                program.wait_for(SELECT_TEXT)
                time.sleep(PAUSE)
                start = time.monotonic()
                program.keys("F10")
                elapsed = shown_since(start, program.wait_for(tmux_session.MENU_TEXT))
                print(f"Menu_ThroughTheTerminal ms {elapsed * 1000:.3f}", flush=True)
                program.keys("5", "Enter")
                program.wait_for(SELECT_TEXT)
                program.type("00000")
                program.wait_for("00000")
                time.sleep(PAUSE)
                start = time.monotonic()
                program.keys("Enter")
                elapsed = shown_since(start, program.wait_for(tmux_session.MENU_TEXT))
                print(f"Estimate_{items}_ThroughTheTerminal ms {elapsed * 1000:.3f}", flush=True)
                # The printer file grows by a report a run; it starts afresh.
                os.truncate(printed, 0)
                after_pause = in_process_ms(build, items, "BM_PrintEstimate_AfterPause")
                print(f"Estimate_{items}_InProcessAfterPause ms {after_pause:.3f}", flush=True)
        finally:
            program.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
