// The reading report of a 200-book library with 80,000-character cached texts, drawn by the
// program's own report code and PDF pen: titles in Latin only beside titles in many scripts, and
// what the embedded faces add to the file when one title is Japanese.
// Run: node bench/reports.mjs (the faces are read from the system's font packages).
import { performance } from 'node:perf_hooks';
import { jsPDF } from 'jspdf';
import { tokenize } from '../ui/lib/chrome/tokenize.js';
import { lemmatize } from '../ui/lib/analysis/lemmatize.js';
import { extractThemes, THEME_SEEDS } from '../ui/lib/analysis/themes.js';
import { themeScores } from '../ui/lib/exchange/report-figures.js';
import { drawReadingReport } from '../ui/lib/exchange/report-layout.js';
import { createPdfPen } from '../ui/lib/exchange/pdf-text.js';
import { diskFaces } from '../tools/pdf-assets.mjs';

const words = THEME_SEEDS.flatMap(({ seeds }) => seeds).concat('the', 'and', 'of', 'a', 'ship', 'sea', 'whale');
const text = (seed) => {
  let out = '';
  for (let n = seed; out.length < 80_000; n = (n * 1103515245 + 12345) % 2147483648) out += `${words[n % words.length]} `;
  return out.slice(0, 80_000);
};
const MIXED_TITLES = ['吾輩は猫である 第{n}章', 'Ἰλιάς, ραψωδία {n}', 'Война и мир, том {n}', 'الفصل {n} من الكتاب', 'Truyện Kiều {n}',
  'ภาษาไทย เล่ม {n}', '한국어 책 {n}', '日本語 English {n}', 'Moby-Dick → {n}', 'Plain Latin title {n}'];
const library = (titleOf) => Array.from({ length: 200 }, (_, i) => ({
  id: `b${i}`, title: titleOf(i), fileType: 'epub', lastPage: 5 + (i % 50), totalPages: 100, wordCount: 14_000, lastOpened: Date.now() - i * 1e6,
}));
const latin = library((i) => `Book ${i}`);
const mixed = library((i) => MIXED_TITLES[i % MIXED_TITLES.length].replace('{n}', String(i)));
const oneJapanese = library((i) => (i === 0 ? '吾輩は猫である' : `Book ${i}`));
const texts = new Map(latin.map((record, i) => [record.id, text(i + 1)]));

const faces = await diskFaces();
const read = new Map();
// The page fetches each face once per run: later reports take it from memory.
const loadFace = (entry) => {
  if (!read.has(entry)) read.set(entry, faces.loadFace(entry));
  return read.get(entry);
};

async function report(records) {
  const { analysed, themes } = themeScores(records, texts, { tokenize, lemmatize, extractThemes });
  const pen = createPdfPen(new jsPDF({ unit: 'mm', format: 'a4', compress: true }), { covers: faces.covers, loadFace, Bidi: jsPDF.__bidiEngine__ });
  await drawReadingReport(pen, { records, analysed, themes, today: '17 December 2026', coverMode: 'colours' });
  return pen.doc.output('arraybuffer').byteLength;
}

async function time(records) {
  const runs = [];
  for (let n = 0; n < 3; n += 1) {
    const start = performance.now();
    await report(records);
    runs.push(performance.now() - start);
  }
  return Math.min(...runs);
}

const cold = performance.now();
await report(mixed);
const coldMs = performance.now() - cold;
const latinMs = await time(latin);
const mixedMs = await time(mixed);
console.log(`reading report of 200 books: Latin titles ${latinMs.toFixed(0)} ms, titles in ten scripts ${mixedMs.toFixed(0)} ms (${(mixedMs / latinMs).toFixed(2)}×); the first, reading the faces, ${coldMs.toFixed(0)} ms`);
const plain = await report(latin);
const withJapanese = await report(oneJapanese);
const withScripts = await report(mixed);
console.log(`one Japanese title adds ${((withJapanese - plain) / 1024).toFixed(1)} KB (${plain} → ${withJapanese} bytes); titles in ten scripts ${(withScripts / 1024).toFixed(0)} KB`);
