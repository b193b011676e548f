"""A minimal job-control shell for the key tests, run as the terminal's session
leader: starts the command in a process group of its own, in the foreground or
the background, reports its stops, continuations and end on the event pipe,
and obeys "fg" and "bg" from the command pipe.

usage: jobshell.py COMMAND_FD EVENT_FD foreground|background PROGRAM [ARG...]
"""

import os
import select
import signal
import sys


def main() -> int:
    command_fd, event_fd = int(sys.argv[1]), int(sys.argv[2])
    foreground = sys.argv[3] == "foreground"
    argv = sys.argv[4:]
    # the shell hands the terminal around from the background
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    child = os.fork()
    if child == 0:
        os.setpgid(0, 0)
        if foreground:
            os.tcsetpgrp(0, os.getpid())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.execv(argv[0], argv)
    # the child does the same; whichever comes second may find it done
    try:
        os.setpgid(child, child)
    except PermissionError:
        pass
    if foreground:
        os.tcsetpgrp(0, child)

    def event(text: str) -> None:
        os.write(event_fd, (text + "\n").encode())

    while True:
        ready, _, _ = select.select([command_fd], [], [], 0.02)
        if ready:
            for command in os.read(command_fd, 256).decode().split():
                if command == "fg":
                    os.tcsetpgrp(0, child)
                os.killpg(child, signal.SIGCONT)
        pid, status = os.waitpid(child, os.WNOHANG | os.WUNTRACED | os.WCONTINUED)
        if not pid:
            continue
        if os.WIFSTOPPED(status):
            os.tcsetpgrp(0, os.getpgrp())
            event(f"stopped {os.WSTOPSIG(status)}")
        elif os.WIFCONTINUED(status):
            event("continued")
        else:
            event(f"exited {os.waitstatus_to_exitcode(status)}")
            return 0


if __name__ == "__main__":
    sys.exit(main())
