// The two library reports as PDF downloads: the library's records and annotations gathered here,
// drawn by lib/exchange/report-layout.js.

import { coverBlockOf, longDate, rankBooks, themeScores, topTags } from '../../lib/exchange/report-figures.js';
import { THEME_RGB, drawAnnotationReport, drawReadingReport } from '../../lib/exchange/report-layout.js';
import { pdfBar, pdfHeader, pdfNewPage, pdfSection } from '../../lib/exchange/report-pages.js';
import { COLOR_KEYS } from '../../lib/annotations/highlight-records.js';
import { tokenize } from '../../lib/chrome/tokenize.js';
import { lemmatize } from '../../lib/analysis/lemmatize.js';
import { extractThemes } from '../../lib/analysis/themes.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { readStoredJson } from '../../lib/chrome/stored-json.js';
import { callFeature } from '../chrome/features.js';
import { notify } from '../chrome/notifications.js';
import { offerDownload } from '../chrome/download.js';
import { state } from '../chrome/state-record.js';
import { newPdf } from './pdf-kit.js';

export function generateColorCoverDataForPDF(record) {
  return coverBlockOf(record);
}

const newReport = () => newPdf({ unit: 'mm', format: 'a4', orientation: 'portrait', compress: true });

function saveReport(pen, name) {
  offerDownload(new Blob([pen.doc.output('arraybuffer')], { type: 'application/pdf' }), name);
}

async function cachedTexts(records) {
  try {
    return (await callFeature('getCachedTexts', records.map((record) => record.id))) ?? new Map();
  } catch {
    return new Map();
  }
}

export async function generateReadingReport() {
  notify('Generating reading report…');
  try {
    const records = (await callFeature('libGetAll')) ?? [];
    if (records.length === 0) return notify('No books in library yet');
    const { analysed, themes } = themeScores(records, await cachedTexts(records), { tokenize, lemmatize, extractThemes });
    const pen = await newReport();
    await drawReadingReport(pen, { records, analysed, themes, today: longDate(new Date()), coverMode: window._coverMode });
    saveReport(pen, 'orvel-reading-report.pdf');
    return notify('Reading report downloaded ✓');
  } catch (failure) {
    console.error('the reading report failed:', failure);
    return notify(`Report error: ${sanitizeErrMsg(failure)}`);
  }
}

// The stored list, else (absent or unreadable) the one in memory.
function storedList(key, fallback) {
  return readStoredJson((name) => window.localStorage.getItem(name), key, Array.isArray, fallback ?? []);
}

export async function generateAnnotationReport() {
  notify('Generating annotation report…');
  try {
    const records = (await callFeature('libGetAll')) ?? [];
    const highlights = storedList('orvel_highlights', state.highlights);
    const bookmarks = storedList('orvel_bookmarks', state.bookmarks);
    if (highlights.length === 0 && bookmarks.length === 0) return notify('No highlights or bookmarks yet — start annotating to generate this report');
    const labels = callFeature('getHlLabels') ?? {};
    const labelOf = (color) => labels[color] || color;
    const ranked = rankBooks(records, highlights, bookmarks, { key: callFeature('getCurrentBookKey'), title: state.bookTitle || state.fileName });
    const pen = await newReport();
    await drawAnnotationReport(pen, { highlights, bookmarks, colors: COLOR_KEYS, labelOf, ranked, tags: topTags(highlights), today: longDate(new Date()) });
    saveReport(pen, 'orvel-annotation-report.pdf');
    return notify('Annotation report downloaded ✓');
  } catch (failure) {
    console.error('the annotation report failed:', failure);
    return notify(`Report error: ${sanitizeErrMsg(failure)}`);
  }
}

Object.assign(window, {
  THEME_RGB, generateReadingReport, generateAnnotationReport, generateColorCoverDataForPDF,
  pdfHeader, pdfSection, pdfBar, pdfNewPage,
});
