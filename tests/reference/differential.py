#!/usr/bin/env python3
"""Differential test: velorin against the independent model in reference.py on random well-formed
profiles, every dialect, byte for byte. differential.py VELORIN [COUNT] [SEED]"""

import random
import subprocess
import sys
import traceback

import reference


def number(rng, scale):
    kind = rng.random()
    if kind < 0.25:
        return float(rng.randint(0, 12))
    if kind < 0.5:
        return round(rng.uniform(0, scale), rng.randint(1, 4))
    if kind < 0.6:
        return 0.0
    if kind < 0.7:  # exponent forms and the switch-overs to them
        return rng.choice([1e-7, 3.3e-5, 1e-4, 999999.5, 1e7, 2.5e15, 1e300]) * rng.random()
    return rng.uniform(0, scale)


def profile(rng):
    lines = []
    prefixed = rng.random() < 0.25
    start_negative = rng.random() < 0.2
    header = "%r 0 %d" % (-2.0 if prefixed else -rng.choice([1, 1.5, 3]),
                          rng.choice([1, 2, 3, 5, 8, 12, 255, 300]))
    with_header = prefixed or start_negative or rng.random() < 0.5
    x = rng.uniform(-20, -5) if start_negative else rng.choice([0.0, 0.01, rng.uniform(0, 5)])
    scale = rng.choice([1, 10, 1000])
    for i in range(rng.randint(1, 12)):
        if rng.random() > 0.15:  # otherwise a face across the axis: same x
            x += rng.choice([number(rng, 3), -number(rng, 1) if rng.random() < 0.1 else 1.0])
        radius = number(rng, scale / 10 + 3)
        wall = rng.choice([0.0, -1.0, -0.5, number(rng, 2), 1e-11, rng.uniform(0, radius + 1)])
        if i == 0 and rng.random() < 0.5:
            wall = 0.0
        if x < 0 and radius < 0:
            radius = 0.0
        lines.append("%r %r %r" % (x, radius, wall))
        if prefixed:
            lines.append("%r %r %r" % (rng.choice([-1.0, 0.0, 0.5]), rng.random(), rng.random()))
    lines.append("-1 -1 -1")
    if prefixed:
        lines.append("-1 -1 -1")
    if with_header or lines[0].startswith("-"):  # a negative first x needs a header
        lines.insert(0, header)
    return "\n".join(lines) + "\n"


def model_scene(dialect, tab, text):
    """The model's scene and, where it failed, the end of its traceback in place of the scene."""
    try:
        return reference.scene(dialect, tab, text), ""
    except Exception:  # a fault of the model is a failed case, as velorin's would be
        return "", traceback.format_exc()


def main():
    velorin = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20261216)
    failures = 0
    for case in range(count):
        text = profile(rng)
        dialect = ["p1", "p2", "v", "r"][case % 4]
        tab = rng.choice([4, 4, 1, 3, 16])
        ours = subprocess.run([velorin, "-" + dialect, "-t%d" % tab], input=text,
                              capture_output=True, text=True)
        model, model_error = model_scene(dialect, tab, text)
        if model_error or ours.returncode != 0 or ours.stdout != model:
            failures += 1
            if failures <= 3:
                print("case %d (-%s -t%d) differs; profile:\n%s" % (case, dialect, tab, text))
                a, b = ours.stdout.splitlines(), model.splitlines()
                for i, (p, q) in enumerate(zip(a, b)):
                    if p != q:
                        print("line %d\n  velorin: %s\n  model:   %s" % (i + 1, p, q))
                        break
                else:
                    print("lengths %d and %d; %s" % (len(a), len(b), model_error[-500:]))
    print("%d passed, %d failed" % (count - failures, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
