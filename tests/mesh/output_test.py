#!/usr/bin/env python3
"""velorin-mesh -o FILE against hostile outputs: links written through, FIFOs and devices
written in place, a replaced file keeping its mode, owner and other names, the profile refused,
extensions checked, and nothing left behind by a signal, a CPU time limit or a file-size limit.

output_test.py VELORIN_MESH
"""

import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

CYLINDER = b"0 0 0  0 2 -1  3 2 -1  3 0 -1  -1 -1 -1\n"
# 200 steps: at N = 65536 gigabytes of STL, so that a signal always comes while it is written.
STEPPED = ("0 0 0  " + "  ".join(f"{k} {2 + k % 2} -1  {k + 1} {2 + k % 2} -1" for k in range(200))
           + "  200 0 -1  -1 -1 -1\n").encode()
OTHER_USER = 65534  # nobody
IS_ROOT = os.geteuid() == 0

failures = []
skipped = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def skip(what, reason):
    skipped.append(what)
    print(f"SKIPPED: {what}: {reason}")


def run(mesh, args, stdin=CYLINDER, **kwargs):
    return subprocess.run([mesh, *args], input=stdin, capture_output=True, **kwargs)


def mesh_of(mesh, args=()):
    return run(mesh, list(args)).stdout


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def only_files(folder, names):
    return sorted(os.listdir(folder)) == sorted(names)


# Root can replace the machine's /dev/null, /dev/full or /dev/stdout: as root, runs that write
# to them get a /dev of their own, in a mount namespace that the test makes for them. Others may
# not write in /dev, so a fault cannot reach the machine's devices.
PRIVATE_DEV = ("mount --make-rprivate / && mount -t tmpfs none /dev && "
               "mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 && "
               "ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout && exec \"$@\"")
PRIVATE_DEV_MISSING = "root without a private mount namespace (unshare -m) would touch /dev"


def device_guard():
    """The command prefix that gives a run its own /dev; None where root cannot have one."""
    if not IS_ROOT:
        return []
    prefix = ["unshare", "-m", "sh", "-c", PRIVATE_DEV, "sh"]
    try:
        works = subprocess.run([*prefix, "true"], capture_output=True).returncode == 0
    except FileNotFoundError:
        works = False
    return prefix if works else None


# ---- Each case: make the output in `work`, run, and say what is wrong ("" when nothing). -------

def symlink_written_through(mesh, work):
    write(os.path.join(work, "target.obj"), b"old")
    os.symlink("target.obj", os.path.join(work, "link.obj"))
    result = run(mesh, ["-o", os.path.join(work, "link.obj")])
    if result.returncode != 0:
        return f"status {result.returncode} {result.stderr!r}"
    link = os.path.join(work, "link.obj")
    if not os.path.islink(link) or os.readlink(link) != "target.obj":
        return "the link was replaced"
    if read(os.path.join(work, "target.obj")) != mesh_of(mesh):
        return "the link's target was not updated"
    return "" if only_files(work, ["target.obj", "link.obj"]) else f"left: {os.listdir(work)}"


def dangling_link_creates_target(mesh, work):
    os.mkdir(os.path.join(work, "sub"))
    os.symlink("sub/new.stl", os.path.join(work, "link.stl"))
    result = run(mesh, ["-o", os.path.join(work, "link.stl")])
    made = os.path.join(work, "sub", "new.stl")
    if result.returncode != 0 or not os.path.islink(os.path.join(work, "link.stl")):
        return f"status {result.returncode} {result.stderr!r}, link kept: " \
               f"{os.path.islink(os.path.join(work, 'link.stl'))}"
    return "" if os.path.exists(made) and read(made) == mesh_of(mesh, ["-f", "stl"]) else \
        "the link's target was not created with the STL mesh"


def fifo_written_in_place(mesh, work):
    fifo = os.path.join(work, "pipe.obj")
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(read(fifo)), daemon=True)
    reader.start()
    result = run(mesh, ["-o", fifo], timeout=60)
    reader.join(10)
    if result.returncode != 0:
        return f"status {result.returncode} {result.stderr!r}"
    if not stat.S_ISFIFO(os.lstat(fifo).st_mode):
        return "the FIFO was replaced"
    return "" if received == [mesh_of(mesh)] else "the reader did not get the mesh"


def old_mode_kept(mesh, work):
    path = os.path.join(work, "private.obj")
    write(path, b"old")
    os.chmod(path, 0o600)
    result = run(mesh, ["-o", path])
    mode = os.stat(path).st_mode & 0o7777
    return "" if result.returncode == 0 and mode == 0o600 and read(path) == mesh_of(mesh) else \
        f"status {result.returncode}, mode {oct(mode)}"


def hard_link_kept(mesh, work):
    first, second = os.path.join(work, "a.obj"), os.path.join(work, "b.obj")
    write(first, b"old")
    os.link(first, second)
    result = run(mesh, ["-o", first])
    if result.returncode != 0:
        return f"status {result.returncode} {result.stderr!r}"
    if not os.path.samefile(first, second):
        return "the names no longer share the file"
    return "" if read(second) == mesh_of(mesh) else "the other name does not hold the mesh"


def owner_kept(mesh, work):
    if not IS_ROOT:
        return None, "only root can give a file to another owner"
    path = os.path.join(work, "theirs.obj")
    write(path, b"old")
    os.chown(path, 12345, 23456)
    os.chmod(path, 0o640)
    result = run(mesh, ["-o", path])
    about = os.stat(path)
    return "" if result.returncode == 0 and (about.st_uid, about.st_gid) == (12345, 23456) and \
        about.st_mode & 0o7777 == 0o640 and read(path) == mesh_of(mesh) else \
        f"status {result.returncode}, owner {about.st_uid}:{about.st_gid}, " \
        f"mode {oct(about.st_mode & 0o7777)}"


def read_only_folder(mesh, work):
    """A writable file in a folder where no temporary can be made: written in place. Root may
    write in any folder, so as root the run is made as another user."""
    folder = os.path.join(work, "locked")
    os.mkdir(folder)
    path = os.path.join(folder, "open.obj")
    write(path, b"old")
    os.chmod(path, 0o666)
    inode = os.stat(path).st_ino
    if IS_ROOT:
        # A copy the other user can reach, wherever the build folder lies.
        os.chmod(work, 0o755)
        os.chmod(folder, 0o755)
        reachable = shutil.copy(mesh, os.path.join(work, "velorin-mesh"))
        result = run(reachable, ["-o", path], user=OTHER_USER, group=OTHER_USER)
    else:
        os.chmod(folder, 0o555)
        result = run(mesh, ["-o", path])
        os.chmod(folder, 0o755)
    if result.returncode != 0:
        return f"status {result.returncode} {result.stderr!r}"
    return "" if os.stat(path).st_ino == inode and read(path) == mesh_of(mesh) and \
        only_files(folder, ["open.obj"]) else "not written in place"


def long_name(mesh, work):
    path = os.path.join(work, "n" * 246 + ".obj")
    write(path, b"old")
    result = run(mesh, ["-o", path])
    return "" if result.returncode == 0 and read(path) == mesh_of(mesh) and \
        only_files(work, [os.path.basename(path)]) else \
        f"status {result.returncode} {result.stderr!r}"


def profile_refused(mesh, work):
    profile = os.path.join(work, "cc.dat")
    write(profile, CYLINDER)
    os.symlink("cc.dat", os.path.join(work, "soft.obj"))
    os.link(profile, os.path.join(work, "hard.obj"))
    wrong = []
    for args, stdin in ((["-f", "obj", profile, "-o", profile], b""),
                        ([profile, "-o", os.path.join(work, "soft.obj")], b""),
                        ([profile, "-o", os.path.join(work, "hard.obj")], b""),
                        (["-o", os.path.join(work, "soft.obj")], None)):
        if stdin is None:
            with open(profile, "rb") as f:
                result = subprocess.run([mesh, *args], stdin=f, capture_output=True)
        else:
            result = run(mesh, args, stdin)
        if result.returncode != 1 or b"it is the profile" not in result.stderr:
            wrong.append(f"{args}: {result.returncode} {result.stderr!r}")
    if read(profile) != CYLINDER:
        wrong.append("the profile was changed")
    return "; ".join(wrong)


def unknown_extension_refused(mesh, work):
    wrong = []
    for name in ("candle.amf", "candle.iges", "candle.txt"):
        result = run(mesh, ["-o", os.path.join(work, name)])
        if result.returncode != 1 or b"stl, obj, ply, 3mf, glb, html, step or stp, svg and pov" not in result.stderr or \
                os.path.exists(os.path.join(work, name)):
            wrong.append(f"{name}: {result.returncode} {result.stderr!r}")
    return "; ".join(wrong)


def format_named_for_any_name(mesh, work):
    """-f for any name; else the extension in either case; none gives OBJ."""
    wrong = []
    for args, name, start in ((["-f", "stl"], "candle.amf", b"binary STL"),
                              ([], "candle", b"# written"), ([], ".hidden", b"# written"),
                              ([], "candle.PLY", b"ply\n"), ([], "candle.3MF", b"PK"),
                              ([], "candle.glb", b"glTF")):
        path = os.path.join(work, name)
        result = run(mesh, [*args, "-o", path])
        if result.returncode != 0 or not read(path).startswith(start):
            wrong.append(f"{args} {name}: {result.returncode} {result.stderr!r}")
    return "; ".join(wrong)


def dash_is_standard_output(mesh, work):
    result = run(mesh, ["-o", "-"], cwd=work)
    return "" if result.returncode == 0 and result.stdout == mesh_of(mesh) and \
        only_files(work, []) else f"status {result.returncode}, files {os.listdir(work)}"


def dev_stdout_in_place(mesh, work):
    prefix = device_guard()
    if prefix is None:
        return None, PRIVATE_DEV_MISSING
    piped = subprocess.run([*prefix, mesh, "-o", "/dev/stdout"], input=CYLINDER,
                           capture_output=True)
    path = os.path.join(work, "redirected.obj")
    with open(path, "wb") as f:
        f.write(b"# before\n")
        f.flush()
        into_file = subprocess.run([*prefix, mesh, "-o", "/dev/stdout"], input=CYLINDER,
                                   stdout=f, stderr=subprocess.PIPE)
    if piped.returncode != 0 or piped.stdout != mesh_of(mesh):
        return f"into a pipe: {piped.returncode} {piped.stderr!r}"
    return "" if into_file.returncode == 0 and read(path) == b"# before\n" + mesh_of(mesh) else \
        f"into a file: {into_file.returncode} {into_file.stderr!r} {read(path)[:40]!r}"


def failed_write_in_place(mesh, work):
    prefix = device_guard()
    if prefix is None:
        return None, PRIVATE_DEV_MISSING
    if not os.path.exists("/dev/full"):
        return None, "no /dev/full"
    result = subprocess.run([*prefix, mesh, "-o", "/dev/full"], input=CYLINDER,
                            capture_output=True)
    return "" if result.returncode == 2 and result.stderr == \
        b"### ERROR!  Cannot write the mesh to '/dev/full': No space left on device; " \
        b"'/dev/full' is incomplete\n" else f"{result.returncode} {result.stderr!r}"


def null_device_in_folder(mesh, work):
    if not IS_ROOT:
        return None, "only root can make a device node"
    node = os.path.join(work, "null")
    os.mknod(node, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    result = run(mesh, ["-o", node])
    if result.returncode != 0:
        return f"status {result.returncode} {result.stderr!r}"
    about = os.lstat(node)
    return "" if stat.S_ISCHR(about.st_mode) and about.st_rdev == os.makedev(1, 3) else \
        "the device was replaced"


def dev_null_in_own_namespace(mesh, work):
    prefix = device_guard()
    if prefix is None:
        return None, PRIVATE_DEV_MISSING
    result = subprocess.run([*prefix, "sh", "-c", '"$0" -o /dev/null && stat -c %F /dev/null',
                             mesh], input=CYLINDER, capture_output=True)
    return "" if result.returncode == 0 and result.stdout == b"character special file\n" else \
        f"{result.returncode} {result.stdout!r} {result.stderr!r}"


def wait_for_temporary(folder, process):
    """The hidden temporary's name once the run writes it, or None if the run ended first."""
    for _ in range(2000):
        hidden = [name for name in os.listdir(folder) if name.startswith(".")]
        if hidden:
            return hidden[0]
        if process.poll() is not None:
            return None
        time.sleep(0.005)
    return None


def limit_file_size(size):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


def stopped_by_signals(mesh, work):
    """A signal while the temporary is written: it goes, the old file stays, and the run ends
    by that signal. A limit on the file size bounds the disk used if the signal is missed."""
    path = os.path.join(work, "stopped.stl")
    write(path, b"old")
    wrong = []
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGXCPU):
        child = subprocess.Popen([mesh, "-n", "65536", "-o", path], stdin=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL,
                                 preexec_fn=limit_file_size(500_000_000))
        child.stdin.write(STEPPED)
        child.stdin.close()
        temporary = wait_for_temporary(work, child)
        child.send_signal(number)
        status = child.wait()
        if temporary is None or status != -number or read(path) != b"old" or \
                not only_files(work, ["stopped.stl"]):
            wrong.append(f"{number.name}: temporary {temporary}, status {status}, "
                         f"files {os.listdir(work)}")
    return "; ".join(wrong)


def cpu_time_limit(mesh, work):
    """ulimit -t: the kernel's own SIGXCPU at the limit removes the temporary and ends the run
    by that signal (3MF: compressed, so that a second of work stays a small file)."""
    path = os.path.join(work, "limited.3mf")
    write(path, b"old")

    def limits():
        resource.setrlimit(resource.RLIMIT_CPU, (1, 30))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        resource.setrlimit(resource.RLIMIT_FSIZE, (500_000_000, 500_000_000))
    result = subprocess.run([mesh, "-n", "65536", "-o", path], input=STEPPED,
                            capture_output=True, preexec_fn=limits)
    return "" if result.returncode == -signal.SIGXCPU and read(path) == b"old" and \
        only_files(work, ["limited.3mf"]) else \
        f"status {result.returncode} {result.stderr!r}, files {os.listdir(work)}"


def file_size_limit(mesh, work):
    path = os.path.join(work, "limited.stl")
    write(path, b"old")
    result = subprocess.run([mesh, "-o", path], input=CYLINDER, capture_output=True,
                            preexec_fn=limit_file_size(1000))
    return "" if result.returncode == 2 and b": File too large" in result.stderr and \
        read(path) == b"old" and only_files(work, ["limited.stl"]) else \
        f"status {result.returncode} {result.stderr!r}, files {os.listdir(work)}"


CASES = [
    symlink_written_through,
    dangling_link_creates_target,
    fifo_written_in_place,
    old_mode_kept,
    hard_link_kept,
    owner_kept,
    read_only_folder,
    long_name,
    profile_refused,
    unknown_extension_refused,
    format_named_for_any_name,
    dash_is_standard_output,
    dev_stdout_in_place,
    failed_write_in_place,
    null_device_in_folder,
    dev_null_in_own_namespace,
    stopped_by_signals,
    cpu_time_limit,
    file_size_limit,
]


def main():
    mesh = os.path.abspath(sys.argv[1])
    for case in CASES:
        with tempfile.TemporaryDirectory() as work:
            try:
                outcome = case(mesh, work)
            except (OSError, subprocess.SubprocessError) as error:
                outcome = f"raised {error!r}"
            if isinstance(outcome, tuple):
                skip(case.__name__, outcome[1])
            else:
                expect(outcome == "", f"{case.__name__}: {outcome}")
    print(f"{len(CASES)} cases, {len(failures)} failures, {len(skipped)} skipped")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
