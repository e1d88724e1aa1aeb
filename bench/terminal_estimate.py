#!/usr/bin/env python3
"""Times the estimate as a user waits for it: the program in tmux on an 80x25
terminal, menu choice 5, the quote number typed, and the time from the Enter
that starts the printing until the main menu is on the terminal again.

    bench/terminal_estimate.py BUILD_FOLDER RUNS [ITEMS]

BUILD_FOLDER holds tarven and bench/tarven_make_bench_files; ITEMS (10000
unless given) is the size of the quote printed, in a data folder made for the
run, to PRINTER.TXT. Prints one line a run, "NAME ms VALUE", for
run_benchmarks.sh to summarise. Needs tmux.
"""

import os
import shutil
import sys
import tempfile
import time

import tmux_session

SELECT_TEXT = "Quote Number:"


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
                program.keys("5", "Enter")
                program.wait_for(SELECT_TEXT)
                program.type("00000")
                program.wait_for("00000")
                start = time.monotonic()
                program.keys("Enter")
                program.wait_for(tmux_session.MENU_TEXT)
                elapsed = time.monotonic() - start
                print(f"Estimate_{items}_ThroughTheTerminal ms {elapsed * 1000:.3f}", flush=True)
                # The printer file grows by a report a run; it starts afresh.
                os.truncate(printed, 0)
        finally:
            program.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
