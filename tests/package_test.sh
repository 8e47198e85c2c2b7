#!/usr/bin/env bash
# The Debian package as a user gets it: cpack -G DEB from this build, unpacked with dpkg-deb -x;
# each program run from there on a shipped example, each manual page read with man -l, and
# lintian with no error and no warning. Skipped (77) without dpkg-deb, dpkg-shlibdeps or lintian.
# package_test.sh BUILD_DIR EXAMPLES_DIR [page]: with "page", the build bundled velorin-mesh's
# page viewer, whose pages carry three.js's licence, as the copyright file does.
set -u
build=$(cd "$1" && pwd) examples=$(cd "$2" && pwd) with_page=${3:-}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian man povray; do
  command -v $tool > /dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$1"; failed=1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "cpack failed"; exit 1; }
deb=$(ls "$work"/velorin_*_*.deb 2> /dev/null)
[ -f "$deb" ] || { echo "no velorin_VERSION_ARCH.deb: $(ls "$work")"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
cd "$work" || exit 1

"$bin/velorin" -p2 < "$examples/goblet.dat" > goblet.inc 2> /dev/null && grep -q '} // union' goblet.inc ||
  fail "velorin from the package wrote no scene"
cp "$examples/bell.lat" .
"$bin/kestrim" bell > /dev/null 2>&1 && cmp -s bell.dat "$examples/bell.dat" ||
  fail "kestrim from the package did not write bell.dat as shipped"
"$bin/velorin" -p2 < bell.dat 2> /dev/null | "$bin/velorin-pov3" > bell.pov 2> /dev/null &&
  grep -q "#declare LatheWork" bell.pov || fail "velorin-pov3 from the package wrote no scene"
"$bin/velorin-mesh" "$examples/lamp.svg" -o lamp.stl --stats 2> stats && grep -q "^parts = 1$" stats ||
  fail "velorin-mesh from the package: $(cat stats)"
# STEP from the module the package puts in /usr/lib/velorin/modules, where velorin-mesh looks for it.
if [ -f "$work/root/usr/lib/velorin/modules/velorin-mesh-step.so" ]; then
  "$bin/velorin-mesh" "$examples/lamp.svg" -o lamp.step 2> step.log && head -1 lamp.step | grep -q "^ISO-10303-21;" ||
    fail "velorin-mesh from the package wrote no STEP: $(cat step.log)"
fi
"$bin/velorin-render" -s 64x48 "$examples/goblet.dat" goblet.png 2> render.log && [ -s goblet.png ] ||
  fail "velorin-render from the package: $(cat render.log)"
if [ "$with_page" = page ]; then
  "$bin/velorin-mesh" "$examples/goblet.dat" -o goblet.html 2> page.log &&
    grep -q "three.js authors" goblet.html ||
    fail "velorin-mesh from the package wrote no page: $(cat page.log)"
  grep -q "three.js authors" "$work/root/usr/share/doc/velorin/copyright" ||
    fail "the copyright file does not name three.js, which the pages carry"
fi
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  [ -x "$bin/$name" ] || fail "a manual page without its program: $name"
  MANWIDTH=80 man -l "$page" 2> man.err | grep -q "^NAME" && [ ! -s man.err ] ||
    fail "man -l $name: $(cat man.err)"
done
[ "$(ls "$work"/root/usr/share/man/man1 | wc -l)" = 5 ] || fail "not five manual pages"

lintian --tag-display-limit 0 "$deb" > lintian.log 2>&1
grep -E '^[EW]: ' lintian.log && fail "lintian reports the errors and warnings above"
[ $failed = 0 ] && echo "the package installs every program and page, and lintian is clean"
exit $failed
