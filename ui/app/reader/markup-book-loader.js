// HTML and Markdown books: one page of the book's markup, cleaned by the book-markup sanitiser (so
// nothing in it runs or loads from outside), in a frame of the reader's typography as it is when the
// book opens. The analysis gets the cleaned page's text: no script or style text reaches it.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { currentLoad, failLoad, offerToLibrary, resumeLoad } from './book-load.js';
import { documentLibrary } from './book-engines.js';
import { sanitizeBookHtml } from './book-sanitizer.js';
import { runAnalysis } from './text-pages.js';
import { tryFeature } from '../chrome/features.js';
import { hideLoading, setLoadMsg } from '../chrome/notifications.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';

function pageFrame(className) {
  const frame = document.createElement('div');
  if (className) frame.className = className;
  Object.assign(frame.style, {
    padding: '32px',
    maxWidth: `${state.maxWidth || 700}px`,
    margin: '0 auto',
    fontFamily: state.fontFamily || 'Lora',
    fontSize: `${state.fontSize || 17}px`,
    lineHeight: String(state.lineHeight || 1.7),
  });
  return frame;
}

// Shows the markup as the book's one page and ends the load like every loader.
function showMarkupPage(load, markup, className) {
  const viewer = document.getElementById('txt-viewer');
  const frame = pageFrame(className);
  frame.append(sanitizeBookHtml(markup));
  viewer.replaceChildren(frame);
  viewer.scrollTop = 0;
  state.fullText = frame.textContent;
  state._cachedWordCount = null;
  state.totalPages = 1;
  state.currentPage = 1;
  const total = document.getElementById('page-total');
  if (total) total.textContent = '/ 1';
  document.getElementById('page-input')?.setAttribute('max', '1');

  hideLoading();
  window.updateProgress();
  tryFeature('updateStatus');
  tryFeature('updateMenuState');
  // The page is read while the analysis waits its delay and runs; the save prompt waits for it.
  offerToLibrary(load, [runAnalysis()]);
  resumeLoad(load);
}

export async function loadHTMLBook(bytes) {
  const load = currentLoad();
  try {
    setLoadMsg('Reading HTML\u2026', 10);
    showReaderMode('txt');
    const doc = new DOMParser().parseFromString(new TextDecoder('utf-8').decode(bytes), 'text/html');
    const title = doc.querySelector('title')?.textContent.trim();
    if (title) setBookTitle(title);
    showMarkupPage(load, doc.body?.innerHTML ?? '', '');
  } catch (failure) {
    console.error('HTML error:', failure);
    failLoad(load, `HTML error: ${sanitizeErrMsg(failure)}`);
  }
}

export async function loadMarkdown(bytes) {
  const load = currentLoad();
  try {
    setLoadMsg('Reading Markdown\u2026', 10);
    const text = new TextDecoder('utf-8').decode(bytes);
    showReaderMode('txt');
    const marked = await documentLibrary('Markdown', 'marked');
    if (!load?.isCurrent()) return;
    showMarkupPage(load, marked.parse(text), 'markdown-body');
  } catch (failure) {
    console.error('Markdown error:', failure);
    failLoad(load, `Markdown error: ${sanitizeErrMsg(failure)}`);
  }
}

Object.assign(window, { loadHTMLBook, loadMarkdown });
