"""Turns velorin's POV-Ray 1.0/2.0 text into POV-Ray 3.7 syntax, for the render tests and the
example renders. The rewrite is the smallest that 3.7 reads, and nothing in it changes a number:

- vector components get commas: 3.7 reads <2 -3 -3> as the single expression 2-3-3;
- the POV-Ray 1.0 block `composite` becomes `union`;
- a vector #declare gets its closing semicolon;
- a plane's normal and distance get a comma: 3.7 reads <-1, 0, 0> -4 as one expression.
"""

import re

_VECTOR = re.compile(r"<([^<>]*)>")
_DECLARE = re.compile(r"^(#declare \w+ = <[^>]*>)(.*)$", re.M)


def _commas(match):
    parts = [p for p in re.split(r"[\s,]+", match.group(1).strip()) if p]
    return "<" + ", ".join(parts) + ">"


def rewrite(text):
    text = _VECTOR.sub(_commas, text)
    text = re.sub(r"^(\s*)composite$", r"\1union", text, flags=re.M)
    text = re.sub(r"(plane \{ <[^>]*>) ", r"\1, ", text)
    return _DECLARE.sub(r"\1;\2", text)
