#!/usr/bin/env python3
"""Times the estimate as a user waits for it: the program in tmux on an 80x25
terminal, menu choice 5, the quote number typed, and the time from the Enter
that starts the printing until the main menu is on the terminal again.

    bench/terminal_estimate.py BUILD_FOLDER RUNS [ITEMS]

BUILD_FOLDER holds tarven and bench/tarven_make_bench_files; ITEMS (10000
unless given) is the size of the quote printed, in a data folder made for the
run. Prints one line a run, "NAME ms VALUE", for run_benchmarks.sh to
summarise. The terminal is watched through tmux's control mode, which reports
each piece of output the program writes as it comes, so that no process is
started while the clock runs; the screen is read back only once output has
come. Needs tmux.
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

MENU_TEXT = "12.  EXIT"
SELECT_TEXT = "Quote Number:"
PATIENCE = 120.0


class ControlClient:
    """One tmux client in control mode: commands in, their answers and the
    notifications of output back, line by line."""

    def __init__(self, socket, session):
        self.process = subprocess.Popen(
            ["tmux", "-L", socket, "-C", "attach-session", "-t", session],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.buffer = b""

    def line(self, deadline=None):
        while b"\n" not in self.buffer:
            if deadline is not None:
                ready, _, _ = select.select([self.process.stdout], [], [], max(deadline - time.monotonic(), 0))
                if not ready:
                    raise RuntimeError("the terminal showed nothing more in time")
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise RuntimeError("tmux control client ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line

    def send(self, command):
        self.process.stdin.write(command.encode() + b"\n")

    def command(self, command):
        """Runs a command and gives back the lines of its answer; output
        notifications that come meanwhile only count as output seen."""
        self.send(command)
        answer = None
        while True:
            line = self.line()
            if answer is None:
                if line.startswith(b"%begin"):
                    answer = []
                continue
            if line.startswith(b"%end") or line.startswith(b"%error"):
                return answer
            answer.append(line)

    def screen(self):
        return b"\n".join(self.command("capture-pane -p -t 0")).decode("utf-8", "replace")

    def wait_for(self, text, deadline):
        """Waits until the pane shows text; reads the screen only after the
        program has written something."""
        while text not in self.screen():
            while not self.line(deadline).startswith(b"%output"):
                pass

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        self.process.wait(timeout=10)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: bench/terminal_estimate.py BUILD_FOLDER RUNS [ITEMS]")
    build, runs = sys.argv[1], int(sys.argv[2])
    items = int(sys.argv[3]) if len(sys.argv) == 4 else 10000
    if shutil.which("tmux") is None:
        sys.exit("terminal_estimate.py: tmux is missing (Debian package tmux)")
    work = tempfile.mkdtemp(prefix="tarven-terminal-bench-")
    socket = "tarven-bench-" + str(os.getpid())
    data = os.path.join(work, "data")
    os.mkdir(data)
    subprocess.run([os.path.join(build, "bench", "tarven_make_bench_files"), data, str(items), str(items)],
                   check=True)
    environment = f"env TARVEN_DATA={data} TARVEN_PRINTER= TARVEN_DATABASE= XDG_CONFIG_HOME={work} " \
                  f"TERM=xterm-256color LC_ALL=C.UTF-8"
    subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "80",
                    "-y", "25", f"{environment} {os.path.abspath(os.path.join(build, 'tarven'))}"], check=True)
    client = ControlClient(socket, "bench")
    try:
        client.command("refresh-client -C 80x25")
        deadline = time.monotonic() + PATIENCE
        client.wait_for(MENU_TEXT, deadline)
        printed = os.path.join(data, "PRINTER.TXT")
        for _ in range(runs):
            deadline = time.monotonic() + PATIENCE
            client.command("send-keys -t 0 5 Enter")
            client.wait_for(SELECT_TEXT, deadline)
            client.command("send-keys -t 0 -l 00000")
            client.wait_for("00000", deadline)
            start = time.monotonic()
            client.send("send-keys -t 0 Enter")
            client.wait_for(MENU_TEXT, deadline)
            elapsed = time.monotonic() - start
            print(f"Estimate_{items}_ThroughTheTerminal ms {elapsed * 1000:.3f}", flush=True)
            # The printer file grows by a report a run; it starts afresh.
            os.truncate(printed, 0)
        # Menu choice 12 ends the program, and with it the session.
        client.command("send-keys -t 0 1 2 Enter")
        deadline = time.monotonic() + PATIENCE
        while not client.line(deadline).startswith(b"%exit"):
            pass
    finally:
        client.close()
        subprocess.run(["tmux", "-L", socket, "kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
