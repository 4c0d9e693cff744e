// The PDF books the reading benchmarks open: generated text-heavy books of the given page counts,
// written into a scratch folder, and the real manuals of bench/debian-books.mjs when they can be had.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeTextHeavyPdf } from '../tests/fixtures/pdf.mjs';
import { debianBooks } from './debian-books.mjs';

// Answers { books: [paths], remove() }; remove() deletes the generated books.
export function pdfBenchBooks(pageCounts = [1000]) {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-bench-pdf-'));
  const books = pageCounts.map((pages) => {
    const path = join(folder, `generated-${pages}.pdf`);
    writeFileSync(path, makeTextHeavyPdf(pages));
    return path;
  });
  const real = debianBooks();
  if (real.books) books.push(...Object.values(real.books));
  else console.log(`real books left out: ${real.reason}`);
  return { books, remove: () => rmSync(folder, { recursive: true, force: true }) };
}
