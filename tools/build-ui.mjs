// Builds the user interface into one folder of files to embed: index.html, the module bundle and the
// MuPDF WebAssembly module beside it (the bundle finds it by its own address), the page's stylesheet
// and the application script (a classic script whose sections import the pure modules of ui/lib).
import { build } from 'esbuild';
import { writeBundledFonts } from './bundled-fonts.mjs';
import { writePdfAssets } from './pdf-assets.mjs';
import { writeWarmUpPdf } from './warm-up-pdf.mjs';
import { cp, mkdir, rm } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT_READIUM_CSS_BASE, READIUM_CSS_FILES } from '../ui/lib/reader/epub-book.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: build-ui.mjs <output folder>');
  process.exit(2);
}

await rm(outDir, { recursive: true, force: true });
await mkdir(join(outDir, 'assets'), { recursive: true });

// The first screen's bundle, the document libraries it loads on first use, the worker that
// analyses a book's text and the one it has read a long book's chapters, and the one that prepares
// a Markdown or HTML book's page, and the one that converts a DOCX document, each whole.
for (const entry of ['main.js', 'document-libraries.js', 'analysis-worker.js', 'chapter-reading-worker.js', 'markup-worker.js', 'docx-worker.js']) {
  await build({
    entryPoints: [join(root, 'ui/src', entry)],
    bundle: true,
    format: 'esm',
    target: 'es2022',
    minify: true,
    legalComments: 'none',
    outfile: join(outDir, 'assets', entry),
    // MuPDF reaches these only when it runs under Node.
    external: ['node:fs', 'module'],
    logLevel: 'warning',
  });
}

// The worker that holds the open PDF: its MuPDF is a chunk of its own, imported once the worker has
// the engine's compiled module.
await build({
  entryPoints: [join(root, 'ui/src/pdf-book-worker.js')],
  bundle: true,
  splitting: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  legalComments: 'none',
  outdir: join(outDir, 'assets/pdf-book'),
  entryNames: 'worker',
  chunkNames: 'mupdf-[hash]',
  external: ['node:fs', 'module'],
  logLevel: 'warning',
});

await build({
  entryPoints: [join(root, 'ui/app/index.js')],
  bundle: true,
  format: 'iife',
  target: 'es2022',
  // Kept readable: its stack traces are what the console shows of a failing feature.
  minify: false,
  legalComments: 'none',
  outfile: join(outDir, 'app.js'),
  logLevel: 'warning',
});

// The cloud sync, its own script after the application script.
await build({
  entryPoints: [join(root, 'ui/app/cloud/index.js')],
  bundle: true,
  format: 'iife',
  target: 'es2022',
  minify: false,
  legalComments: 'none',
  outfile: join(outDir, 'cloudsync.js'),
  logLevel: 'warning',
});

await build({
  entryPoints: [join(root, 'ui/styles/index.css')],
  bundle: true,
  target: ['safari16'],
  minify: true,
  legalComments: 'none',
  outfile: join(outDir, 'assets/main.css'),
  logLevel: 'warning',
});

await writeBundledFonts(root, outDir);
await writePdfAssets(root, outDir);
await writeWarmUpPdf(outDir);
await cp(join(root, 'ui/index.html'), join(outDir, 'index.html'));
// The page shown when the reader's page keeps ending: plain files, apart from everything above.
await cp(join(root, 'ui/stopped.html'), join(outDir, 'stopped.html'));
await cp(join(root, 'ui/src/stopped-page.js'), join(outDir, 'assets/stopped-page.js'));
await cp(join(root, 'ui/styles/stopped-page.css'), join(outDir, 'assets/stopped-page.css'));
await cp(join(root, 'node_modules/mupdf/dist/mupdf-wasm.wasm'), join(outDir, 'assets/mupdf-wasm.wasm'));
// The reading-system style sheets that EPUB documents link to, unless a setting names another address.
for (const { file } of READIUM_CSS_FILES) {
  await cp(join(root, 'node_modules/@readium/css/css/dist', file), join(outDir, DEFAULT_READIUM_CSS_BASE, file));
}
