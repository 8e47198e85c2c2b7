#!/usr/bin/env python3
"""velorin and velorin-pov3 on non-blocking pipes whose other ends pause: a descriptor that has no
room (or no bytes) yet is waited for, never taken as broken, and the output is byte for byte that
of an ordinary run.   nonblocking_pipes.py VELORIN VELORIN_POV3 GOLDEN_DIR"""

import fcntl
import os
import subprocess
import sys
import threading
import time


def nonblocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def run(command, data):
    """Runs command with both pipes non-blocking; the input comes in two parts with a pause
    between, the output is read only after a pause. Returns (status, output, error)."""
    in_read, in_write = os.pipe()
    out_read, out_write = os.pipe()
    nonblocking(in_read)
    nonblocking(out_write)
    process = subprocess.Popen(command, stdin=in_read, stdout=out_write, stderr=subprocess.PIPE)
    os.close(in_read)
    os.close(out_write)

    def feed():
        view = memoryview(data)
        try:
            for part in (view[:len(data) // 2], view[len(data) // 2:]):
                while part:
                    part = part[os.write(in_write, part):]
                time.sleep(0.3)
        except BrokenPipeError:
            pass  # the program stopped reading: its status says so
        os.close(in_write)

    feeder = threading.Thread(target=feed)
    feeder.start()
    time.sleep(0.5)  # the output pipe fills up meanwhile
    chunks = []
    while True:
        chunk = os.read(out_read, 1 << 16)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(out_read)
    error = process.stderr.read()
    status = process.wait()
    feeder.join()
    return status, b"".join(chunks), error


def main():
    velorin, pov3, golden = sys.argv[1:4]
    profile = open(os.path.join(golden, "goblet.profile"), "rb").read()
    expected = open(os.path.join(golden, "goblet.p2.out"), "rb").read()
    # Many copies of the goblet's points: a scene several times larger than the pipe.
    lines = profile.splitlines(keepends=True)
    large = b"".join(lines[:-1] * 400) + lines[-1]
    large_expected = subprocess.run([velorin, "-p2"], input=large, capture_output=True).stdout
    failed = False
    for name, command, data, want in [
        ("velorin -p2, the goblet", [velorin, "-p2"], profile, expected),
        ("velorin -p2, a large profile", [velorin, "-p2"], large, large_expected),
        ("velorin-pov3, a large scene", [pov3], large_expected,
         subprocess.run([pov3], input=large_expected, capture_output=True).stdout),
    ]:
        status, out, error = run(command, data)
        ok = status == 0 and out == want and len(want) > 0
        print("%s: status %d, %d bytes of %d%s" % (name, status, len(out), len(want),
                                                   "" if ok else ", " + error.decode()))
        failed |= not ok
    sys.exit(1 if failed else 0)


main()
