// Builds the user interface into one folder of files to embed: index.html, the module bundle and the
// MuPDF WebAssembly module beside it (the bundle finds it by its own address).
import { build } from 'esbuild';
import { cp, mkdir, rm } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: build-ui.mjs <output folder>');
  process.exit(2);
}

await rm(outDir, { recursive: true, force: true });
await mkdir(join(outDir, 'assets'), { recursive: true });

await build({
  entryPoints: [join(root, 'ui/src/main.js')],
  bundle: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  legalComments: 'none',
  outfile: join(outDir, 'assets/main.js'),
  // MuPDF reaches these only when it runs under Node.
  external: ['node:fs', 'module'],
  logLevel: 'warning',
});

await cp(join(root, 'ui/index.html'), join(outDir, 'index.html'));
await cp(join(root, 'node_modules/mupdf/dist/mupdf-wasm.wasm'), join(outDir, 'assets/mupdf-wasm.wasm'));
