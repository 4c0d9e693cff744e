// What read-aloud takes from the page shown: its text (the EPUB chapter, the PDF page without its
// running header and footer, the text page, else a stretch of the book's text) and, on a text page,
// the mark on the word being spoken.

import { bandedPageText, bookTextWindow } from '../../lib/annotations/read-aloud-text.js';
import { state } from '../chrome/state-record.js';

// Less text than this on screen is no page text: the next source is asked.
const MIN_PAGE_CHARS = 20;
const DEFAULT_MARK_CHARS = 4;
const MARK_ID = '_tts_hl';

function epubFrameText() {
  try {
    const body = document.querySelector('#epub-container iframe')?.contentDocument?.body;
    return body ? body.innerText.trim() : '';
  } catch {
    return '';
  }
}

export function getPdfPageText(pageNum) {
  // The page shown was drawn in the book's worker, which read it then.
  const spoken = state.pdfDoc.spokenText?.(pageNum);
  if (spoken !== undefined) return spoken;
  let page = null;
  let structured = null;
  try {
    page = state.pdfDoc.loadPage(pageNum - 1);
    structured = page.toStructuredText();
    return bandedPageText(structured, page.getBounds());
  } catch (failure) {
    console.warn('read-aloud: the PDF page text could not be read:', failure);
    return '';
  } finally {
    structured?.destroy();
    page?.destroy();
  }
}

function shownTextViewer() {
  const viewer = document.getElementById('txt-viewer');
  return viewer && viewer.style.display !== 'none' && getComputedStyle(viewer).display !== 'none' ? viewer : null;
}

// A drawn text page is the viewer's first div when a div of it carries its own style element.
function textPageRoot(viewer) {
  const drawn = [...viewer.children].some((child) => child.tagName === 'DIV' && child.querySelector(':scope > style'));
  return drawn ? viewer.querySelector('div') : viewer;
}

// The page's own text nodes in document order: not the page bar's, not a style element's.
function pageTextNodes(root) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => (node.parentElement?.closest('style, .txt-pg-nav') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  const nodes = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
  return nodes;
}

function textViewerText() {
  const viewer = shownTextViewer();
  return viewer ? pageTextNodes(textPageRoot(viewer)).map((node) => node.data).join('').trim() : '';
}

export function ttsGetPageText() {
  const sources = [epubFrameText, () => (state.pdfDoc ? getPdfPageText(state.currentPage).trim() : ''), textViewerText];
  for (const source of sources) {
    const text = source();
    if (text.length > MIN_PAGE_CHARS) return text;
  }
  const whole = state.fullText ?? '';
  return whole.length > MIN_PAGE_CHARS ? bookTextWindow(whole, state.currentPage) : '';
}

export function ttsClearHighlight() {
  const mark = document.getElementById(MARK_ID);
  if (!mark) return;
  const parent = mark.parentNode;
  mark.replaceWith(...mark.childNodes);
  // The word's text rejoins its neighbours, so that the next word is found across the old mark.
  parent?.normalize();
}

function markRange(node, at, length) {
  const range = document.createRange();
  range.setStart(node, at);
  range.setEnd(node, at + length);
  const mark = document.createElement('mark');
  mark.id = MARK_ID;
  mark.className = 'tts-word-hl';
  range.surroundContents(mark);
  mark.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
}

// The text node and offset of `word` at `offset` of the page text (the text nodes joined, trimmed
// at the start as the page text is), when it stands there whole within one node.
function wordAtOffset(nodes, offset, word) {
  const whole = nodes.map((node) => node.data).join('');
  let position = offset + (whole.length - whole.trimStart().length);
  for (const node of nodes) {
    if (position < node.data.length) {
      return node.data.startsWith(word, position) ? { node, at: position } : null;
    }
    position -= node.data.length;
  }
  return null;
}

// Marks the word at charIndex of the chunk: where the chunk lies on the text page (chunkStart, its
// offset in the page text) when that is known and the word is found there, else the word's first
// occurrence on the page.
export function ttsHighlightWord(chunkText, charIndex, charLength, chunkStart = -1) {
  ttsClearHighlight();
  const viewer = shownTextViewer();
  if (!viewer) return;
  try {
    const word = chunkText.slice(charIndex, charIndex + (charLength || DEFAULT_MARK_CHARS));
    if (!word.trim()) return;
    const nodes = pageTextNodes(textPageRoot(viewer));
    const placed = chunkStart >= 0 ? wordAtOffset(nodes, chunkStart + charIndex, word) : null;
    if (placed) {
      markRange(placed.node, placed.at, word.length);
      return;
    }
    for (const node of nodes) {
      const at = node.data.indexOf(word);
      if (at === -1) continue;
      markRange(node, at, word.length);
      return;
    }
  } catch {
    // A word that cannot be marked is read all the same.
  }
}
