// Bundles viewer.js with three.js into one script and writes it as a C++ source that velorin-mesh
// is built with, behind three.js's licence. Run by the build (CMake's LATHE_PAGE):
//   node build.mjs PREFIX OUT.cc
// where PREFIX is the folder that `npm ci --prefix` filled from this folder's package-lock.json.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [prefix, output] = process.argv.slice(2);
if (!prefix || !output) {
  console.error('usage: node build.mjs PREFIX OUT.cc');
  process.exit(1);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(path.resolve(prefix), 'node_modules');
const require = createRequire(path.join(path.resolve(prefix), 'package.json'));
const esbuild = require('esbuild');
const three = JSON.parse(readFileSync(path.join(modules, 'three', 'package.json'), 'utf8'));

const built = esbuild.buildSync({
  entryPoints: [path.join(here, 'viewer.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  legalComments: 'none',
  nodePaths: [modules],
  write: false,
  logLevel: 'warning',
});
const licence = readFileSync(path.join(modules, 'three', 'LICENSE'), 'utf8').trim();
const script =
  `/*! three.js ${three.version} (its core, GLTFLoader and OrbitControls), bundled with the ` +
  `viewer by esbuild ${esbuild.version}.\n\n${licence.replaceAll('*/', '* /')}\n*/\n` +
  built.outputFiles[0].text;

// Inside <script>, these would end the element or change how the HTML parser reads it.
for (const bad of ['</script', '<script', '<!--']) {
  if (script.toLowerCase().includes(bad)) {
    console.error(`the bundle holds "${bad}", which cannot stand inside <script>`);
    process.exit(1);
  }
}
if (script.includes(')page"')) {
  console.error('the bundle holds the raw string delimiter');
  process.exit(1);
}
// Raw string pieces of at most 16 KB each, which compilers take whatever their limits on one.
const pieces = [];
for (let at = 0; at < script.length; at += 16384) {
  pieces.push(`R"page(${script.slice(at, at + 16384)})page"`);
}
writeFileSync(
  output,
  `// Written by page/build.mjs from page/viewer.js and three.js ${three.version}.\n` +
    '#include "mesh/page.h"\n\n' +
    'std::string_view page_script() {\n' +
    `  static constexpr char text[] =\n${pieces.join('\n')};\n` +
    '  return {text, sizeof text - 1};\n' +
    '}\n',
);
writeFileSync(output.replace(/\.cc$/, '.js'), script);
