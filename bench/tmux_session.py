"""The program on an 80x25 terminal of its own in tmux, for the measures of
bench/ that wait as a user waits: keys in, the screen watched through a tmux
client in control mode, which reports each piece of output the program
writes as it comes, so that no process is started while a clock runs and
the screen is read back only once output has come. A wait also tells when
the text came on the terminal: when the last output before the reading that
showed it came, not when that reading came back. Needs tmux."""

import os
import select
import shutil
import subprocess
import sys
import time

MENU_TEXT = "12.  EXIT"
PATIENCE = 600.0


def require_tmux(script):
    if shutil.which("tmux") is None:
        sys.exit(f"{script}: tmux is missing (Debian package tmux)")


def make_files(build, folder, records, items_a_quote):
    """The three keyed files with the company data, through the record
    manager, as bench/make_files.cpp makes them."""
    subprocess.run([os.path.join(build, "bench", "tarven_make_bench_files"), folder, str(records),
                    str(items_a_quote)], check=True)


class ControlClient:
    """One tmux client in control mode: commands in, their answers and the
    notifications of output back, line by line."""

    def __init__(self, socket, session):
        self.process = subprocess.Popen(
            ["tmux", "-L", socket, "-C", "attach-session", "-t", session],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.buffer = b""
        # When the latest notification of output was read.
        self.last_output = None

    def line(self, deadline=None):
        """The next line; None once the deadline has passed without one."""
        while b"\n" not in self.buffer:
            if deadline is not None:
                ready, _, _ = select.select([self.process.stdout], [], [], max(deadline - time.monotonic(), 0))
                if not ready:
                    return None
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise RuntimeError("tmux control client ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        if line.startswith(b"%output"):
            self.last_output = time.monotonic()
        return line

    def send(self, command):
        self.process.stdin.write(command.encode() + b"\n")

    def command(self, command):
        """Runs a command and gives back the lines of its answer; output
        notifications that come meanwhile only count as output seen
        (output_during)."""
        self.send(command)
        self.output_during = False
        while True:
            line = self.line()
            if line.startswith(b"%begin"):
                answer = self.block()
                # The last word of a block's first line is 1 for a command
                # of this client's; tmux also sends the block of the attach
                # command that started the client, as it starts.
                if line.split()[-1] == b"1":
                    return answer
            elif line.startswith(b"%output"):
                self.output_during = True

    def block(self):
        """The lines of a command's answer, up to its %end or %error; no
        notification comes in between."""
        answer = []
        while True:
            line = self.line()
            if line.startswith(b"%end") or line.startswith(b"%error"):
                return answer
            answer.append(line)

    def screen(self):
        return b"\n".join(self.command("capture-pane -p -t 0")).decode("utf-8", "replace")

    def wait_for(self, text, deadline):
        """Waits until the pane shows text, and gives back when it came: when
        the output before the screen that showed it was read (tmux puts the
        output on the terminal as it reports it, and the reading itself takes
        a round trip more). Reads the screen again at once when output came
        while the screen was read, since it may not have been in that screen,
        else once the program has written something, or after a tenth of a
        second without output."""
        while text not in self.screen():
            if time.monotonic() > deadline:
                raise RuntimeError(f"the terminal did not show {text!r} in time")
            if self.output_during:
                continue
            while True:
                line = self.line(min(deadline, time.monotonic() + 0.1))
                if line is None or line.startswith(b"%output"):
                    break
        return self.last_output

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        self.process.wait(timeout=10)


class Program:
    """The screen program on data, started in a tmux server of its own and
    shown on its main menu; printer is its TARVEN_PRINTER setting."""

    def __init__(self, build, data, work, printer=""):
        self.socket = f"tarven-bench-{os.getpid()}-{time.monotonic_ns()}"
        environment = f"env TARVEN_DATA={data} TARVEN_PRINTER={printer} TARVEN_DATABASE= XDG_CONFIG_HOME={work} " \
                      f"TERM=xterm-256color LC_ALL=C.UTF-8"
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "80",
                        "-y", "25", f"{environment} {os.path.abspath(os.path.join(build, 'tarven'))}"], check=True)
        self.client = ControlClient(self.socket, "bench")
        self.client.command("refresh-client -C 80x25")
        self.client.wait_for(MENU_TEXT, time.monotonic() + PATIENCE)
        # env gives its process to the program.
        self.pid = int(self.client.command("display-message -p -t 0 '#{pane_pid}'")[0])

    def keys(self, *keys):
        self.client.command("send-keys -t 0 " + " ".join(keys))

    def type(self, text):
        self.client.command("send-keys -t 0 -l " + text)

    def wait_for(self, text):
        """Waits until the terminal shows text and gives back when it came
        (ControlClient.wait_for)."""
        return self.client.wait_for(text, time.monotonic() + PATIENCE)

    def peak_kib(self):
        """The most memory the program has held resident so far."""
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmHWM for the program")

    def close(self):
        """Menu choice 12 ends the program, and with it the session."""
        try:
            self.keys("1", "2", "Enter")
            deadline = time.monotonic() + PATIENCE
            while True:
                line = self.client.line(deadline)
                if line is None:
                    raise RuntimeError("the program did not end in time")
                if line.startswith(b"%exit"):
                    break
        finally:
            self.client.close()
            subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)
