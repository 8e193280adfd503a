#!/usr/bin/env python3
"""Run an interactive terminal program in a pseudo-terminal and quit it with
"q" as soon as its browser screen appears.

ncdu only keeps the whole tree in memory when it browses; with -o it streams
the export while scanning. To measure the in-memory tree, the benchmark runs
the browsing mode here and quits as soon as the scan has finished.

Usage: ncdu_pty.py COMMAND [ARG...]    exit status is the command's own
"""

import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

READY = b"Total disk usage"   # footer of the browser screen
QUIET_AFTER_OUTPUT = 2.0        # fallback: quit once the screen has settled
TIMEOUT = 3600.0


def main():
    argv = sys.argv[1:]
    if not argv:
        sys.exit(__doc__)
    if os.environ.get("TERM", "dumb") in ("", "dumb"):
        os.environ["TERM"] = "xterm"
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))

    started = time.monotonic()
    last_output = None
    screen = b""
    sent = False
    while True:
        now = time.monotonic()
        if now - started > TIMEOUT:
            os.kill(pid, 9)
            break
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:   # EIO: the child has closed the terminal
                break
            if not data:
                break
            last_output = time.monotonic()
            screen = (screen + data)[-8192:]
        quiet = last_output is not None and \
            time.monotonic() - last_output > QUIET_AFTER_OUTPUT
        if not sent and (READY in screen or quiet):
            os.write(fd, b"q")
            sent = True
        elif sent and quiet:
            os.write(fd, b"q")
            last_output = time.monotonic()
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


if __name__ == "__main__":
    main()
