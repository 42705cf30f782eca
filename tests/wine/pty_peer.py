#!/usr/bin/env python3
"""The station's side of pseudo-terminal COM ports under wine (test harness).

    pty_peer.py COUNT READY_FILE

Opens COUNT pseudo-terminals in raw mode, writes their slave paths to READY_FILE (one a
line) and answers every line "PING <words>" with "PONG <words>" on the same terminal, until
killed. Other lines are logged on stderr with the terminal they came from.
"""
import os
import select
import sys
import tty


def main():
    count = int(sys.argv[1])
    ready_file = sys.argv[2]
    masters = {}
    slaves = []  # kept open: a master whose slave is closed by everyone reads EIO
    for _ in range(count):
        master, slave = os.openpty()
        tty.setraw(slave)
        tty.setraw(master)
        masters[master] = [os.ttyname(slave), b""]
        slaves.append(slave)
    with open(ready_file + ".tmp", "w") as out:
        for path, _ in masters.values():
            out.write(path + "\n")
    os.rename(ready_file + ".tmp", ready_file)
    answered = 0
    while True:
        readable, _, _ = select.select(list(masters), [], [])
        for master in readable:
            try:
                data = os.read(master, 4096)
            except OSError:
                continue
            state = masters[master]
            state[1] += data
            while b"\n" in state[1]:
                line, state[1] = state[1].split(b"\n", 1)
                line = line.rstrip(b"\r")
                if line.startswith(b"PING "):
                    os.write(master, b"PONG " + line[5:] + b"\n")
                    answered += 1
                    if answered % 100 == 0:
                        print(f"peer: {answered} answered", file=sys.stderr, flush=True)
                else:
                    print(f"peer: {state[0]}: {line!r}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
