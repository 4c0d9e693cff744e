// The export dialog: the open book's annotations as Markdown, plain text or CSV, to copy or download.

import { buildExportText as exportText, EXPORT_FORMATS, exportFileName, exportModalTitle, recordsOfBook } from '../../lib/exchange/annotation-export.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import { callFeature } from '../chrome/features.js';
import { notify } from '../chrome/notifications.js';
import { offerDownload } from '../chrome/download.js';
import { state } from '../chrome/state-record.js';
import { copyText } from './clipboard-copy.js';

let exportFormat = 'md';

const byId = (id) => document.getElementById(id);

function bookTitle() {
  return state.bookTitle || cleanFileName(state.fileName || 'Unknown');
}

function bookAnnotations() {
  const key = callFeature('getCurrentBookKey') ?? null;
  return { highlights: recordsOfBook(state.highlights, key), bookmarks: recordsOfBook(state.bookmarks, key) };
}

export function buildExportText(format = exportFormat) {
  const book = { title: bookTitle(), ...bookAnnotations(), nlp: state.nlp, labels: callFeature('getHlLabels') ?? {} };
  return exportText(format, book, {
    formatDate: (stamp) => (stamp ? new Date(stamp).toLocaleDateString() : ''),
    formatNumber: (count) => Number(count ?? 0).toLocaleString(),
  });
}

export function openExport() {
  const { highlights, bookmarks } = bookAnnotations();
  if (highlights.length === 0 && bookmarks.length === 0) return notify('No annotations for this book yet');
  byId('export-modal-title').textContent = exportModalTitle(bookTitle());
  for (const format of Object.keys(EXPORT_FORMATS)) {
    byId(`export-fmt-${format}`)?.classList.toggle('active', format === exportFormat);
  }
  byId('export-text').value = buildExportText(exportFormat);
  byId('export-modal').classList.add('open');
  return undefined;
}

export function setExportFormat(format) {
  if (!Object.hasOwn(EXPORT_FORMATS, format)) return;
  exportFormat = format;
  openExport();
}

export function downloadExport() {
  const text = byId('export-text')?.value ?? '';
  if (!text) return;
  const name = exportFileName(state.bookTitle || cleanFileName(state.fileName || ''), exportFormat);
  offerDownload(text, name, EXPORT_FORMATS[exportFormat].type);
  notify(`Downloaded ${name}`);
}

export function copyExport() {
  return copyText(byId('export-text')?.value ?? '');
}

export function closeExport() {
  byId('export-modal')?.classList.remove('open');
}

byId('export-modal')?.addEventListener('click', (event) => {
  if (event.target === event.currentTarget) closeExport();
});

Object.assign(window, { openExport, setExportFormat, buildExportText, downloadExport, copyExport, closeExport });
Object.defineProperty(window, '_exportFormat', { get: () => exportFormat, configurable: true });
