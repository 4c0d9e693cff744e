// Copying a text to the system clipboard, with the document's copy command where the clipboard
// interface is missing or refuses. A copy is reported only once it has happened.

import { notify } from '../chrome/notifications.js';

export const COPIED_TEXT = 'Copied to clipboard!';
export const COPY_FAILED_TEXT = 'Could not copy — please select and copy manually';

export function copyFallback(text, successText = COPIED_TEXT) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  Object.assign(area.style, { position: 'fixed', top: '0', left: '0', opacity: '0' });
  document.body.append(area);
  let copied = false;
  try {
    area.select();
    copied = document.execCommand('copy') === true;
  } catch (failure) {
    console.warn('the copy command failed:', failure);
  } finally {
    area.remove();
  }
  notify(copied ? successText : COPY_FAILED_TEXT);
  return copied;
}

export async function copyText(text, successText = COPIED_TEXT) {
  try {
    if (!navigator.clipboard?.writeText) throw new Error('no clipboard interface');
    await navigator.clipboard.writeText(text);
    notify(successText);
    return true;
  } catch {
    return copyFallback(text, successText);
  }
}

Object.assign(window, { copyFallback });
