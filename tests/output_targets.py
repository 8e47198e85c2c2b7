#!/usr/bin/env python3
"""velorin writes the same bytes whatever its standard output is: a pipe, a file, a terminal (a
pseudo-terminal in raw mode), and it exits 0 into /dev/null. Each dialect, on a profile whose
scene fills many output buffers.   output_targets.py VELORIN"""

import os
import pty
import subprocess
import sys
import tempfile
import tty


def profile():
    lines = ["-1 -1 24", "0 0 0"]
    x, radius = 0.0, 1.0
    for i in range(30000):
        x += 0.125 + (i % 7) * 0.03125
        radius = 1 + (i * 37 % 101) / 17
        wall = -1 if i % 4 else 0.25
        lines.append("%r %r %r" % (x, radius, wall))
    lines.append("-1 -1 -1")
    return ("\n".join(lines) + "\n").encode()


def through_pipe(velorin, option, data):
    return subprocess.run([velorin, option], input=data, capture_output=True, check=True).stdout


def into_file(velorin, option, data, folder):
    path = os.path.join(folder, "scene")
    with open(path, "wb") as out:
        subprocess.run([velorin, option], input=data, stdout=out, stderr=subprocess.DEVNULL,
                       check=True)
    return open(path, "rb").read()


def into_terminal(velorin, option, data, folder):
    source = os.path.join(folder, "profile")
    with open(source, "wb") as f:
        f.write(data)
    master, slave = pty.openpty()
    tty.setraw(slave)  # no line-end translation: the bytes as velorin writes them
    with open(source, "rb") as stdin:
        process = subprocess.Popen([velorin, option], stdin=stdin, stdout=slave,
                                   stderr=subprocess.DEVNULL)
    os.close(slave)
    chunks = []
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:  # the terminal is closed once velorin has exited
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(master)
    if process.wait() != 0:
        sys.exit("velorin %s into a terminal: status %d" % (option, process.returncode))
    return b"".join(chunks)


def main():
    velorin = sys.argv[1]
    data = profile()
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for option in ["-p1", "-p2", "-v", "-r"]:
            piped = through_pipe(velorin, option, data)
            targets = {"file": into_file(velorin, option, data, folder),
                       "terminal": into_terminal(velorin, option, data, folder)}
            for name, text in targets.items():
                if text != piped:
                    print("%s into a %s: %d bytes, through a pipe %d" % (option, name, len(text),
                                                                       len(piped)))
                    failures += 1
            null = subprocess.run([velorin, option], input=data, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            if null.returncode != 0:
                print("%s into /dev/null: status %d" % (option, null.returncode))
                failures += 1
            print("%s: %d bytes alike through a pipe, a file and a terminal" % (option, len(piped)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
