#!/usr/bin/env python3
"""The peak memory of the screen program at its heaviest work on large
files: each piece of work below in a program of its own, started in tmux on
an 80x25 terminal, and the most it held resident (VmHWM) read once the work
is done and the main menu is back.

    bench/screen_memory.py BUILD_FOLDER [RECORDS [ITEMS]]

BUILD_FOLDER holds tarven and bench/tarven_make_bench_files. The data folder
made for the run holds RECORDS masters, quotes and quote items (1,000,000
unless given), the items in quotes of ITEMS (10,000 unless given); the
reports print quote 00000. Prints one line a piece of work, "NAME MB VALUE",
for run_benchmarks.sh. Needs tmux.
"""

import os
import shutil
import sys
import tempfile
import time

import tmux_session

SELECT_TEXT = "Quote Number:"


def after_output(program, key, text):
    """Presses key and waits for text once the program has answered it."""
    program.keys(key)
    deadline = time.monotonic() + tmux_session.PATIENCE
    # A refresh goes out in one write, so the answer may already have come
    # while tmux was still answering the keys.
    while not program.client.output_during:
        line = program.client.line(deadline)
        if line is None:
            raise RuntimeError(f"no answer to {key}")
        if line.startswith(b"%output"):
            break
    program.wait_for(text)


def report_of_quote(choice, *questions):
    def work(program, data):
        program.keys(choice, "Enter")
        program.wait_for(SELECT_TEXT)
        program.type("00000")
        for question in questions:
            after_output(program, "Enter", question)
        after_output(program, "Enter", tmux_session.MENU_TEXT)
    return work


def listing(choice):
    """A listing shows the menu before and after it, and a short one may
    come and go between two looks at the screen, so its end is told by its
    printer file: there, no longer growing, and the menu shown again."""
    def work(program, data):
        printed = os.path.join(data, "PRINTER.TXT")
        program.type(choice)
        program.keys("Enter")
        deadline = time.monotonic() + tmux_session.PATIENCE
        size = -1
        while True:
            if time.monotonic() > deadline:
                raise RuntimeError(f"listing {choice} did not end in time")
            time.sleep(0.3)
            now = os.path.getsize(printed) if os.path.exists(printed) else -1
            if now >= 0 and now == size and tmux_session.MENU_TEXT in program.client.screen():
                return
            size = now
    return work


def change_all_units(program, data):
    program.keys("4", "Enter")
    program.wait_for("ITEM CHANGES")
    after_output(program, "F8", "CHANGE ALL UNITS")
    program.type("00000")
    # P and the factor 1.05 are offered; the walk runs, the screen starts
    # again, and F10 twice leads back to the menu.
    program.keys("Enter", "Enter")
    after_output(program, "Enter", "Adjusting Price Values")
    program.keys("F10")
    program.wait_for("ITEM CHANGES")
    after_output(program, "F10", tmux_session.MENU_TEXT)


def find_master(program, data):
    program.keys("8", "Enter")
    program.wait_for("QUOTES MASTER FILE")
    after_output(program, "F2", "FIND MASTER ITEM")
    after_output(program, "F10", "QUOTES MASTER FILE")
    after_output(program, "F10", tmux_session.MENU_TEXT)


def nothing(program, data):
    pass


WORKS = [
    ("start_and_menu", "", nothing),
    ("estimate_to_file", "", report_of_quote("5")),
    ("estimate_to_pdf", "pdf", report_of_quote("5")),
    ("analysis_to_file", "", report_of_quote("6")),
    ("proposal_to_file", "", report_of_quote("7", "Display Total")),
    ("master_list_to_file", "", listing("9")),
    ("name_list_to_file", "", listing("2")),
    ("change_all_units_prices", "", change_all_units),
    ("find_master_list_open", "", find_master),
]


def main():
    if len(sys.argv) not in (2, 3, 4):
        sys.exit("usage: bench/screen_memory.py BUILD_FOLDER [RECORDS [ITEMS]]")
    build = sys.argv[1]
    records = int(sys.argv[2]) if len(sys.argv) >= 3 else 1000000
    items = int(sys.argv[3]) if len(sys.argv) == 4 else 10000
    tmux_session.require_tmux("screen_memory.py")
    work = tempfile.mkdtemp(prefix="tarven-memory-bench-")
    try:
        data = os.path.join(work, "data")
        pdf = os.path.join(work, "pdf")
        os.mkdir(data)
        os.mkdir(pdf)
        tmux_session.make_files(build, data, records, items)
        for name, printer, run in WORKS:
            program = tmux_session.Program(build, data, work, "pdf:" + pdf if printer == "pdf" else "")
            try:
                run(program, data)
                print(f"Peak_{name} MB {program.peak_kib() * 1024 / 1e6:.2f}", flush=True)
            finally:
                program.close()
            # Each printout starts afresh.
            for folder in (data, pdf):
                for printed in os.listdir(folder):
                    if printed == "PRINTER.TXT" or printed.endswith(".pdf"):
                        os.remove(os.path.join(folder, printed))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
