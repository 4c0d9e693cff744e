// The library's cover mode (generated art or the books' own covers) and a book's custom cover,
// picked from an image file.

import { COVER_HEIGHT, COVER_WIDTH, coverFit } from '../../lib/library/color-cover.js';
import { notify, showConfirm } from '../chrome/notifications.js';
import { saveStored } from '../chrome/saving.js';
import { libGet, libPut } from './library-storage.js';
import { renderLibrary } from './library-view.js';

const COVER_MODE_KEY = 'orvel_cover_mode';
const CUSTOM_COVER_QUALITY = 0.85;
const IMAGE_TYPES = 'image/png,image/jpeg,image/webp,image/gif';
const TEXTS = {
  notFound: 'Library record not found',
  confirmRemove: 'Remove the custom cover for this book? The default cover (Art / Real) will be used instead.',
  removed: 'Custom cover removed',
  set: 'Custom cover set \u2713',
  badImage: 'Could not load that image \u2014 try a different file',
};

window._coverMode = 'art';

function readCoverMode() {
  try {
    return window.localStorage.getItem(COVER_MODE_KEY) === 'real' ? 'real' : 'art';
  } catch {
    return 'art';
  }
}

function rerender() {
  return renderLibrary().catch((failure) => console.error('rendering the library failed:', failure));
}

function markCoverButtons() {
  document.getElementById('cover-art-btn')?.classList.toggle('active', window._coverMode === 'art');
  document.getElementById('cover-real-btn')?.classList.toggle('active', window._coverMode === 'real');
}

// Reads the stored mode (after a merge of settings, too) and marks the buttons; the library is not
// rebuilt.
export function initCoverMode() {
  window._coverMode = readCoverMode();
  markCoverButtons();
}

export function setCoverMode(mode) {
  window._coverMode = mode === 'real' ? 'real' : 'art';
  saveStored('settings', COVER_MODE_KEY, window._coverMode);
  markCoverButtons();
  return rerender();
}

// The picked image scaled to fill 200 × 280 and cut at the centre, as a JPEG data address.
export function _resizeImageFileToCover(file) {
  const address = URL.createObjectURL(file);
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = COVER_WIDTH;
      canvas.height = COVER_HEIGHT;
      const fit = coverFit(image.naturalWidth, image.naturalHeight);
      canvas.getContext('2d').drawImage(image, fit.x, fit.y, fit.width, fit.height);
      resolve(canvas.toDataURL('image/jpeg', CUSTOM_COVER_QUALITY));
    };
    image.onerror = () => reject(new Error('image load failed'));
    image.src = address;
  }).finally(() => URL.revokeObjectURL(address));
}

async function setCustomCover(id, file) {
  let cover;
  try {
    cover = await _resizeImageFileToCover(file);
  } catch {
    notify(TEXTS.badImage);
    return;
  }
  const record = await libGet(id);
  if (!record) return;
  await libPut({ ...record, customCover: cover });
  notify(TEXTS.set);
  await rerender();
}

function pickCoverFile(id) {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = IMAGE_TYPES;
  input.hidden = true;
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.remove();
    if (file) setCustomCover(id, file).catch((failure) => console.error('storing the custom cover failed:', failure));
  });
  document.body.append(input);
  input.click();
}

export async function libEditCustomCover(id) {
  let record;
  try {
    record = await libGet(id);
  } catch {
    record = null;
  }
  if (!record) {
    notify(TEXTS.notFound);
    return;
  }
  if (!record.customCover) {
    pickCoverFile(id);
    return;
  }
  showConfirm(TEXTS.confirmRemove, async () => {
    const { customCover, ...withoutCover } = record;
    try {
      await libPut(withoutCover);
    } catch (failure) {
      console.error('removing the custom cover failed:', failure);
    }
    await rerender();
    notify(TEXTS.removed);
  }, { confirmLabel: 'Remove', cancelLabel: 'Keep', destructive: true });
}

setTimeout(() => window.whenSettingsReady?.().then(initCoverMode, () => {}), 0);

Object.assign(window, { initCoverMode, setCoverMode, libEditCustomCover, _resizeImageFileToCover });
