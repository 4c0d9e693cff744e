// The reading report of a 200-book library with 80,000-character cached texts, beside the theme pass
// alone over the same texts; and what the embedded face adds to a report with one Japanese title.
// Run: node bench/reports.mjs (the faces are read from build/ui).
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { jsPDF } from 'jspdf';
import { tokenize } from '../ui/lib/chrome/tokenize.js';
import { lemmatize } from '../ui/lib/analysis/lemmatize.js';
import { extractThemes } from '../ui/lib/analysis/themes.js';
import { themeScores, readingFigures } from '../ui/lib/exchange/report-figures.js';
import { THEME_SEEDS } from '../ui/lib/analysis/themes.js';

const words = THEME_SEEDS.flatMap(({ seeds }) => seeds).concat('the', 'and', 'of', 'a', 'ship', 'sea', 'whale');
const text = (seed) => {
  let out = '';
  for (let n = seed; out.length < 80_000; n = (n * 1103515245 + 12345) % 2147483648) out += `${words[n % words.length]} `;
  return out.slice(0, 80_000);
};
const records = Array.from({ length: 200 }, (_, i) => ({ id: `b${i}`, title: `Book ${i}`, fileType: 'epub', lastPage: 5 + (i % 50), totalPages: 100, wordCount: 14_000, lastOpened: Date.now() - i * 1e6 }));
const texts = new Map(records.map((record, i) => [record.id, text(i + 1)]));

function themePass() {
  for (const record of records) {
    const tokens = tokenize(texts.get(record.id));
    extractThemes(tokens, tokens.map(lemmatize));
  }
}

function report(JsPDFClass, titleOf = (r) => r.title, fonts = []) {
  const { themes } = themeScores(records, texts, { tokenize, lemmatize, extractThemes });
  const doc = new JsPDFClass({ unit: 'mm', format: 'a4', compress: true });
  for (const [file, family] of fonts) {
    doc.addFileToVFS(file, readFileSync(`build/ui/assets/pdf-fonts/${file}`).toString('base64'));
    doc.addFont(file, family, 'normal', undefined, 'Identity-H');
  }
  readingFigures(records).forEach(({ value }, i) => doc.text(value, 14 + i * 45, 61));
  let y = 80;
  for (const theme of themes) { doc.text(theme.theme, 14, y); y += 5; }
  for (const record of records) {
    if (y > 270) { doc.addPage(); y = 14; }
    const title = titleOf(record);
    doc.setFont(/[^\x00-\xff]/.test(title) ? 'OrvelCJK' : 'helvetica', 'normal');
    doc.text(title, 27, y + 5);
    doc.roundedRect(27, y + 12, 149, 2.5, 1.25, 1.25, 'F');
    y += 18;
  }
  return doc.output('arraybuffer').byteLength;
}

const time = (run) => { const start = performance.now(); run(); return performance.now() - start; };
themePass();
const themeMs = Math.min(...[1, 2, 3].map(() => time(themePass)));
const reportMs = Math.min(...[1, 2, 3].map(() => time(() => report(jsPDF))));
console.log(`theme pass ${themeMs.toFixed(0)} ms, reading report ${reportMs.toFixed(0)} ms: ${(reportMs / themeMs).toFixed(2)}×`);
const plain = report(jsPDF);
const withJapanese = report(jsPDF, (r) => (r.id === 'b0' ? '吾輩は猫である' : r.title), [['DroidSansFallbackFull.ttf', 'OrvelCJK']]);
console.log(`embedded face for one Japanese title: ${((withJapanese - plain) / 1024).toFixed(1)} KB (${plain} → ${withJapanese} bytes)`);
