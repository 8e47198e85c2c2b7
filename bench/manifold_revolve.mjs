// Revolves a solid profile's outline with Manifold (npm manifold-3d) and writes it as binary STL:
// the work velorin-mesh does, for comparing whole processes.
// node bench/manifold_revolve.mjs PROFILE OUT.stl [SEGMENTS]
// Finds manifold-3d in $MANIFOLD_DIR, else in ~/.cache/lathe-tools/node_modules/manifold-3d.
// Prints its own times (loading the library, revolving, writing) on standard error.
import {readFileSync, writeFileSync} from 'node:fs';
import {homedir} from 'node:os';
import {join} from 'node:path';
import {performance} from 'node:perf_hooks';
import {pathToFileURL} from 'node:url';

const [input, output, segmentsArg] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node manifold_revolve.mjs PROFILE OUT.stl [SEGMENTS]');
  process.exit(2);
}
const segments = Number(segmentsArg ?? 64);
const dir = process.env.MANIFOLD_DIR ??
    join(homedir(), '.cache', 'lathe-tools', 'node_modules', 'manifold-3d');

// The profile's triples: an optional header (negative first value), points (x, radius, wall),
// and a terminator (negative x and radius). Only solid pieces: the outline is the points' radii
// closed along the axis, in Manifold's plane as (radius, x).
function outline(text) {
  const values = text.split(/\s+/).filter((token) => token !== '').map(Number);
  const points = [];
  for (let i = 0; i + 2 < values.length; i += 3) {
    const [x, radius] = [values[i], values[i + 1]];
    if (i === 0 && x < 0) continue;
    if (x < 0 && radius < 0) break;
    points.push([radius, x]);
  }
  return points;
}

// Plain loops over a DataView: the writer should not be what the comparison measures.
function writeStl(path, mesh) {
  const {numProp, vertProperties: v, triVerts} = mesh;
  const count = triVerts.length / 3;
  const bytes = new ArrayBuffer(84 + 50 * count);
  const out = new DataView(bytes);
  out.setUint32(80, count, true);
  let at = 84;
  const put = (value) => {
    out.setFloat32(at, value, true);
    at += 4;
  };
  for (let t = 0; t < 3 * count; t += 3) {
    const a = triVerts[t] * numProp, b = triVerts[t + 1] * numProp, c = triVerts[t + 2] * numProp;
    const ux = v[b] - v[a], uy = v[b + 1] - v[a + 1], uz = v[b + 2] - v[a + 2];
    const wx = v[c] - v[a], wy = v[c + 1] - v[a + 1], wz = v[c + 2] - v[a + 2];
    const nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const length = Math.hypot(nx, ny, nz) || 1;
    put(nx / length);
    put(ny / length);
    put(nz / length);
    put(v[a]);
    put(v[a + 1]);
    put(v[a + 2]);
    put(v[b]);
    put(v[b + 1]);
    put(v[b + 2]);
    put(v[c]);
    put(v[c + 1]);
    put(v[c + 2]);
    at += 2;
  }
  writeFileSync(path, new Uint8Array(bytes));
  return count;
}

const t0 = performance.now();
const {default: Module} = await import(pathToFileURL(join(dir, 'manifold.js')).href);
const wasm = await Module();
wasm.setup();
const t1 = performance.now();
const section = new wasm.CrossSection([outline(readFileSync(input, 'utf8'))], 'EvenOdd');
const solid = section.revolve(segments);
const mesh = solid.getMesh();
const t2 = performance.now();
const triangles = writeStl(output, mesh);
const t3 = performance.now();
console.error(`manifold: ${triangles} triangles; loading ${(t1 - t0).toFixed(1)} ms, ` +
              `revolve and mesh ${(t2 - t1).toFixed(1)} ms, stl ${(t3 - t2).toFixed(1)} ms`);
