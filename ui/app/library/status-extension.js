// What follows every book's load besides the status line: its text is cached for the library
// search and the subject recommendations, the reading strip is rebuilt in reading mode, and a
// bundle's waiting annotations are offered once.

import { callFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { putCachedText } from './cached-texts.js';

// The first half million characters are cached (with the whole text's length, so that a search hit
// still finds its page).
const CACHED_LENGTH = 500_000;
const BANNER_DELAY_MS = 800;

const earlierUpdateStatus = window.updateStatus;
let bannerTimer = null;

function cacheOpenBookText() {
  const id = state._libId;
  const text = state.fullText;
  if (!id || !text) return;
  putCachedText(id, text.slice(0, CACHED_LENGTH), text.length).catch((failure) => {
    console.warn('caching the book text failed:', failure);
  });
}

export function updateStatus(...args) {
  earlierUpdateStatus?.(...args);
  cacheOpenBookText();
  if (state.readingMode) callFeature('buildReadingStrip');
  if (window._orvlSandboxAnnotations && !window._orvlSandboxIntegrated) {
    clearTimeout(bannerTimer);
    bannerTimer = setTimeout(() => {
      bannerTimer = null;
      if (!window._orvlSandboxIntegrated) callFeature('showOrvlSandboxBanner');
    }, BANNER_DELAY_MS);
  }
}

Object.assign(window, { updateStatus });
