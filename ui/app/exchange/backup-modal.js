// The backup and restore dialog: exporting the whole library as one .orvel file, and reading one back
// and merging it into what is here.

import { MAX_BACKUP_BYTES, NOT_A_BACKUP_TEXT, TOO_LARGE_TEXT, backupFileName, exportedText, isOrvelBackup, newerVersionText, restoredStatus } from '../../lib/exchange/orvel-document.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { tryFeature } from '../chrome/features.js';
import { offerDownload } from '../chrome/download.js';
import { applyOrvelData, buildOrvelBackup } from './backup-file.js';

const OPENED_TEXT = 'Ready — click Export to download your .orvel file';

const byId = (id) => document.getElementById(id);

export function setBackupStatus(message, isError = false) {
  const line = byId('backup-status');
  if (!line) return;
  line.textContent = message;
  line.classList.toggle('is-error', Boolean(isError));
}

export function openOrvelBackup() {
  setBackupStatus(OPENED_TEXT);
  byId('orvel-backup-modal')?.classList.add('open');
  tryFeature('orvelCloudRefreshUI');
}

export function closeOrvelBackup() {
  byId('orvel-backup-modal')?.classList.remove('open');
}

export function openOrvelHelp() {
  byId('orvel-help-modal')?.classList.add('open');
}

export function closeOrvelHelp() {
  byId('orvel-help-modal')?.classList.remove('open');
}

export async function orvelExport() {
  setBackupStatus('Gathering data…');
  try {
    const backup = await buildOrvelBackup();
    const text = JSON.stringify(backup, null, 2);
    offerDownload(text, backupFileName(new Date()), 'application/json');
    setBackupStatus(exportedText(backup));
  } catch (failure) {
    console.error('export failed:', failure);
    setBackupStatus(`Export failed: ${sanitizeErrMsg(failure)}`, true);
  }
}

export function orvelImportPick() {
  byId('orvel-import-input')?.click();
}

async function importFile(file) {
  if (!(file.size <= MAX_BACKUP_BYTES)) {
    setBackupStatus(TOO_LARGE_TEXT, true);
    return;
  }
  setBackupStatus('Reading file…');
  const data = JSON.parse(await file.text());
  if (!isOrvelBackup(data)) {
    setBackupStatus(NOT_A_BACKUP_TEXT, true);
    return;
  }
  const warning = newerVersionText(data.version);
  if (warning) setBackupStatus(warning);
  const counts = await applyOrvelData(data);
  const status = restoredStatus(counts, data.exportedAt, (when) => when.toLocaleDateString());
  setBackupStatus(status.text, status.isError);
}

// The file input's change handler (given the event or the input itself).
export async function orvelImportFile(source) {
  const input = source instanceof Event ? source.target : source;
  const file = input?.files?.[0];
  if (!file) return;
  try {
    await importFile(file);
  } catch (failure) {
    console.error('import failed:', failure);
    setBackupStatus(`Import failed: ${sanitizeErrMsg(failure)}`, true);
  } finally {
    // The same file can be chosen again.
    input.value = '';
  }
}

// A click on the backdrop itself, not on the dialog's box, closes the dialog.
byId('orvel-backup-modal')?.addEventListener('click', (event) => {
  if (event.target === event.currentTarget) closeOrvelBackup();
});

Object.assign(window, {
  setBackupStatus,
  openOrvelBackup,
  closeOrvelBackup,
  openOrvelHelp,
  closeOrvelHelp,
  orvelExport,
  orvelImportPick,
  orvelImportFile,
});
