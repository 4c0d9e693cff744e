// Sharing a short text about the reading: to X, Bluesky or WhatsApp through their share address in
// the system browser, or to the clipboard; the share dialog chooses which text.

import { APP_SHARE_TEXT, SHARE_DESTINATIONS, buildShareText as shareText, shareAddress } from '../../lib/exchange/share-texts.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { callFeature } from '../chrome/features.js';
import { notify } from '../chrome/notifications.js';
import { state } from '../chrome/state-record.js';
import { copyText } from './clipboard-copy.js';

const byId = (id) => document.getElementById(id);

function openBook() {
  const open = Boolean(state.fileName);
  return {
    title: open ? state.bookTitle || cleanFileName(state.fileName) : 'a book',
    currentPage: state.currentPage,
    totalPages: state.totalPages,
    tokenCount: callFeature('getCachedWordCount') ?? 0,
    fullText: state.fullText,
    nlp: state.nlp,
    highlights: state.highlights,
  };
}

export function buildShareText(kind) {
  return shareText(kind, openBook(), { formatNumber: (count) => count.toLocaleString() });
}

export function buildAppShareText() {
  return APP_SHARE_TEXT;
}

// Answers once the opener has taken the address; a failure is the caller's.
export async function openExternalUrl(address) {
  if (!window.OrvelNative?.openUrl) throw new Error('no browser opener is available');
  await window.OrvelNative.openUrl(address);
}

export async function doShare(destination, text) {
  if (!text) return notify('Nothing to share yet');
  if (destination === 'copy') return copyText(text, 'Copied!');
  if (!Object.hasOwn(SHARE_DESTINATIONS, destination)) return undefined;
  const address = shareAddress(destination, text, window.localStorage.getItem(SHARE_DESTINATIONS[destination].setting));
  try {
    await openExternalUrl(address);
    return notify(`Opening ${destination}…`);
  } catch (failure) {
    console.warn('opening the share address failed:', failure);
    return notify(`Could not open the browser: ${sanitizeErrMsg(failure)}`);
  }
}

function chosenKind() {
  return document.querySelector('input[name="share-what"]:checked')?.value ?? 'progress';
}

export function getShareText() {
  return buildShareText(chosenKind());
}

export function updateSharePreview() {
  const box = byId('share-preview-box');
  if (box) box.textContent = getShareText();
}

export function openShareModal() {
  if (!state.fileName) return notify('Open a book first');
  updateSharePreview();
  byId('share-modal').style.display = 'flex';
  return undefined;
}

export function closeShareModal() {
  const modal = byId('share-modal');
  if (modal) modal.style.display = 'none';
}

export function shareModal(destination) {
  const text = getShareText();
  closeShareModal();
  return doShare(destination, text);
}

for (const option of document.querySelectorAll('input[name="share-what"]')) option.addEventListener('change', updateSharePreview);
byId('share-modal')?.addEventListener('click', (event) => {
  if (event.target === event.currentTarget) closeShareModal();
});

const shareAppTo = (destination) => () => doShare(destination, buildAppShareText());
export const shareAppToX = shareAppTo('x');
export const shareAppToBluesky = shareAppTo('bluesky');
export const shareAppToWhatsApp = shareAppTo('whatsapp');
export const shareAppToClipboard = shareAppTo('copy');

Object.assign(window, {
  APP_SHARE_TEXT, buildShareText, buildAppShareText, openExternalUrl, doShare, getShareText, updateSharePreview,
  openShareModal, closeShareModal, shareModal, shareAppToX, shareAppToBluesky, shareAppToWhatsApp, shareAppToClipboard,
});
