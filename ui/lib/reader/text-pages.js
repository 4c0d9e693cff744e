// Books read as numbered text pages (plain text, DOCX, MOBI, FB2): the title guessed from the first
// line, chapters found by their headings or cut as sections of words, the pages cut by word count
// (or by blocks of markup) and the contents list's rows. Pages are exact cuts of the book text, so
// an offset in the text always names one page, whatever the window or the font size.

import { headingSteps } from './text-headings.js';

export const TXT_WORDS_PER_PAGE = 600;
export const DOCX_BLOCKS_PER_PAGE = 8;
export const SECTION_WORDS = 3000;
// Chapters made, or characters read for sections, in one step of a long load.
const CHAPTERS_PER_STEP = 2000;
const CHARS_PER_STEP = 200_000;

const DOCX_HEADING_LENGTH = 80;
const CONTENTS_PAGE_ROWS = 12;

// Line breaks of every system become "\n", so that paragraphs (two line feeds) are found in text
// written with "\r\n" or a lone "\r".
export function normalizeLineBreaks(text) {
  return String(text ?? '').replace(/\r\n?/g, '\n');
}

// The first line that is not blank, when it reads as a title: 3 to 99 characters, not a sentence.
// The line is found from its first visible character, so that a long run of blanks costs one pass.
export function guessTitle(text) {
  const source = String(text ?? '');
  const visible = source.search(/\S/);
  if (visible < 0) return '';
  const end = source.indexOf('\n', visible);
  const start = source.lastIndexOf('\n', visible) + 1;
  const line = source.slice(start, end < 0 ? source.length : end).trim();
  return line.length > 2 && line.length < 100 && !line.endsWith('.') ? line : '';
}

// Sections of 3,000 words, "Section 1" on: each one's words joined by single spaces and, with
// `withPos`, the offset of its first word in the text.
export function wordSections(text, options) {
  return runSteps(wordSectionSteps(text, options));
}

// The same, a section or so many characters a step (a generator whose value, once done, is the
// sections). Blanks and words
// are read a bounded piece at a time (a longer word is put together from its pieces), so that no
// step reads a whole line without spaces or a whole run of blanks.
export function* wordSectionSteps(text, { withPos = true } = {}) {
  const source = String(text);
  const piece = new RegExp(`(\\s{0,${MAX_PAGE_LENGTH}})(\\S{0,${MAX_PAGE_LENGTH}})`, 'y');
  const sections = [];
  let words = [];
  let pos = 0;
  let word = '';
  const close = () => {
    const section = { title: `Section ${sections.length + 1}`, text: words.join(' ') };
    if (withPos) section.pos = pos;
    sections.push(section);
    words = [];
  };
  // A word ends where blanks or the text do.
  const endWord = () => {
    if (!word) return false;
    words.push(word);
    word = '';
    if (words.length < SECTION_WORDS) return false;
    close();
    return true;
  };
  for (let at = 0, stepEnd = CHARS_PER_STEP; at < source.length;) {
    piece.lastIndex = at;
    const [, blank, letters] = piece.exec(source);
    if (blank && endWord()) yield;
    if (letters) {
      if (!word && words.length === 0) pos = at + blank.length;
      word += letters;
    }
    at += blank.length + letters.length;
    if (at >= stepEnd) {
      stepEnd = at + CHARS_PER_STEP;
      yield;
    }
  }
  endWord();
  if (words.length) close();
  return sections;
}

// The chapters of a plain text: one per entry of the book's own contents (`contents`, [{ title, pos,
// level }] in the order of the text, as a FictionBook's sections or a MOBI's contents index give
// them) when it has two or more, else one per heading found when there are two or more, else
// sections. A chapter runs to the next one's start; level (0 at the top) says how deep it is nested.
export function textChapters(text, contents = []) {
  return runSteps(textChapterSteps(text, contents));
}

// The same in steps: the heading scan a few hundred lines a step, then a section or a few thousand
// chapters a step.
export function* textChapterSteps(text, contents = []) {
  const given = contents.filter(({ title, pos }) => String(title ?? '').trim() && pos >= 0 && pos <= text.length)
    .sort((a, b) => a.pos - b.pos);
  const headings = given.length >= 2 ? given : yield* headingSteps(text);
  if (headings.length < 2) return yield* wordSectionSteps(text);
  const chapters = [];
  for (let index = 0; index < headings.length; index += 1) {
    const { title, pos, level } = headings[index];
    const end = index + 1 < headings.length ? headings[index + 1].pos : text.length;
    const chapter = { title: String(title).trim(), text: text.slice(pos, end), pos };
    if (level > 0) chapter.level = level;
    chapters.push(chapter);
    if (chapters.length % CHAPTERS_PER_STEP === 0) yield;
  }
  return chapters;
}

// Runs a generator of steps to its end; answers its value.
export function runSteps(steps) {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// The chapters of a DOCX from its headings ([{ title, page }] in document order, page being the one
// that holds the heading): each chapter's text is the raw text from its heading to the next, found
// in the raw text in order, with the heading's words at the start of a line where they stand so.
// Fewer than two headings: sections, without offsets.
export function docxChapters(rawText, headings) {
  return runSteps(docxChapterSteps(rawText, headings));
}

// A heading the raw text does not hold is searched for to its end: a few are looked for in one step.
const HEADINGS_FOUND_PER_STEP = 64;

// The same, some headings or a section a step (a generator whose value, once done, is the chapters).
export function* docxChapterSteps(rawText, headings) {
  const titled = headings.filter(({ title }) => String(title).trim());
  if (titled.length < 2) return yield* wordSectionSteps(rawText, { withPos: false });
  // A heading the raw text does not hold is an empty chapter, at the start of the next one found.
  let searchFrom = 0;
  const found = [];
  for (const { title } of titled) {
    const at = findHeadingText(rawText, String(title), searchFrom);
    if (at !== -1) searchFrom = at + 1;
    found.push(at === -1 ? null : at);
    if (found.length % HEADINGS_FOUND_PER_STEP === 0) yield;
  }
  const starts = [];
  for (let index = found.length - 1; index >= 0; index -= 1) starts[index] = found[index] ?? starts[index + 1] ?? rawText.length;
  return titled.map(({ title, page }, index) => ({
    title: String(title).trim().slice(0, DOCX_HEADING_LENGTH),
    text: rawText.slice(starts[index], index + 1 < starts.length ? starts[index + 1] : rawText.length),
    pos: starts[index],
    page,
  }));
}

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Where the heading's words (however spaced or broken) stand in the text from `from` on: at the
// start of a line when they do anywhere, else anywhere; -1 when nowhere.
function findHeadingText(text, title, from) {
  const words = title.trim().split(/\s+/).map(escapeRegExp).join('\\s+');
  for (const pattern of [`(?:^|(?<=\\n))[ \\t]*${words}`, words]) {
    const search = new RegExp(pattern, 'g');
    search.lastIndex = from;
    const found = search.exec(text);
    if (found) return found.index;
  }
  return -1;
}

// Pages of 600 words, each its stretch of the text exactly: a page ends right after its 600th word,
// and the white space after that word opens the next one. White space after the last word is no
// page of its own; a text without words is one page. No page is longer than MAX_PAGE_LENGTH.
export function paginateText(text) {
  const cutter = textPageCutter(text);
  cutter.cut(Infinity);
  return cutter.pages;
}

// The longest a text page may be, in characters: 600 words of any spaced writing are a few
// thousand, and the page's engine lays out a page of this many in a few tens of milliseconds (one
// of 100,000 characters on one line took a third of a second, one of 20,000 about 80 ms). A text whose words never end (a
// book on one line without spaces, a run of blanks) is cut there; the page ends before the word
// that would cross the bound, or inside a word that alone crosses it (never between the halves of
// a character written as two code units).
export const MAX_PAGE_LENGTH = 10_000;

const isHighSurrogate = (code) => code >= 0xd800 && code <= 0xdbff;

// The same pages cut a few at a time, so that a long book's first pages can be shown before the
// rest are cut: `cut(count)` adds up to `count` pages to `pages` and answers whether the text is
// all cut (`done`).
export function textPageCutter(text) {
  const source = String(text);
  // Blanks and the word after them are read at most a page's length at a time, so that no search
  // reads an endless word or run of blanks whole; a longer word is read in pieces.
  const token = new RegExp(`(\\s{0,${MAX_PAGE_LENGTH}})(\\S{0,${MAX_PAGE_LENGTH}})`, 'y');
  const pages = [];
  let start = 0;
  let at = 0;
  let count = 0;
  let done = false;
  const close = (end) => {
    pages.push({ type: 'txt', text: source.slice(start, end), html: '' });
    start = end;
    at = end;
    count = 0;
  };
  // Where a page that reaches the bound ends: before the word that crosses it when the page has
  // words and that word begins within the bound, else at the bound; never inside a character
  // written as two code units.
  const boundCut = (wordStart) => {
    const cut = count > 0 && wordStart !== undefined ? wordStart : start + MAX_PAGE_LENGTH;
    return isHighSurrogate(source.charCodeAt(cut - 1)) && cut - 1 > start ? cut - 1 : cut;
  };
  // Whether a word follows a long run of blanks that begins at `from`; looked for once per run.
  let nextWord = -1;
  const wordAfter = (from) => {
    if (nextWord < from) {
      const search = /\S/g;
      search.lastIndex = from;
      nextWord = search.exec(source)?.index ?? Infinity;
    }
    return nextWord < Infinity;
  };
  const finish = (rest) => {
    if (/\S/.test(rest) || pages.length === 0) pages.push({ type: 'txt', text: rest, html: '' });
    done = true;
  };
  return {
    pages,
    get done() {
      return done;
    },
    cut(wanted) {
      const until = pages.length + wanted;
      while (!done && pages.length < until) {
        token.lastIndex = at;
        const [, blank, letters] = token.exec(source);
        const wordStart = at + blank.length;
        if (wordStart - start > MAX_PAGE_LENGTH) {
          if (count === 0 && !wordAfter(at)) finish(source.slice(start, start + MAX_PAGE_LENGTH));
          else close(boundCut());
        } else if (wordStart >= source.length) finish(source.slice(start)); else if (!letters) at = wordStart;
        else if (wordStart + letters.length - start > MAX_PAGE_LENGTH) close(boundCut(wordStart));
        else {
          at = wordStart + letters.length;
          count += 1;
          if (count === TXT_WORDS_PER_PAGE) close(at);
        }
      }
      return done;
    },
  };
}

// Pages of 8 top-level elements of the markup's body. `parseHtml(markup)` answers an HTML document.
export function paginateMarkup(markup, parseHtml) {
  return runSteps(markupPageSteps(parseHtml(markup), markup));
}

const MARKUP_PAGES_PER_STEP = 16;

// The same from the parsed markup (`doc`), a few pages a step (a generator whose value, once done,
// is the pages).
export function* markupPageSteps(doc, markup) {
  const blocks = doc.body.children;
  if (blocks.length === 0) return [{ type: 'html', text: '', html: markup }];
  const pages = [];
  for (let at = 0; at < blocks.length; at += DOCX_BLOCKS_PER_PAGE) {
    let html = '';
    for (let k = at; k < Math.min(blocks.length, at + DOCX_BLOCKS_PER_PAGE); k += 1) html += blocks[k].outerHTML;
    pages.push({ type: 'html', text: '', html });
    if (pages.length % MARKUP_PAGES_PER_STEP === 0) yield;
  }
  return pages;
}

// A text page's paragraphs (split at runs of two or more line feeds), each as its lines.
export function pageParagraphs(text) {
  return String(text).split(/\n{2,}/).map((paragraph) => paragraph.split('\n'));
}

// The page (1-based) whose stretch of the text holds the offset.
export function pageOfOffset(pages, offset) {
  return pageFinder(pages)(offset);
}

// pageOfOffset for many offsets: the pages' ends are added up once, each offset found by halving.
function pageFinder(pages) {
  const ends = [];
  let end = 0;
  for (const page of pages) ends.push((end += page.text.length));
  return (offset) => {
    let low = 0;
    let high = ends.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (offset < ends[middle]) high = middle;
      else low = middle + 1;
    }
    return low < ends.length ? low + 1 : Math.max(1, pages.length);
  };
}

// The most chapter rows the contents list draws: more than nearly any real book's chapters, few
// enough for the page's engine to draw and to take away again (about 35 microseconds a row each
// way; 5,000 rows held the page for a fifth of a second when the next book replaced them). A book
// of more headings gets one last row that names how many more there are and leads to the first of
// them; the page box reaches every page.
export const MAX_CONTENTS_ROWS = 1_000;

// The contents list's rows, { label, page }. Under two chapters, every so many pages; otherwise a
// row per chapter (at most MAX_CONTENTS_ROWS): at the page it names (a DOCX heading's), else at the
// page holding its offset, else at its share of the book; a nested chapter's row has its level.
export function contentsRows(chapters, pages) {
  const count = pages.length;
  if (chapters.length < 2) {
    const step = Math.max(1, Math.floor(count / CONTENTS_PAGE_ROWS));
    const rows = [];
    for (let page = 1; page <= count; page += step) rows.push({ label: `Page ${page}`, page });
    return rows;
  }
  const pageAt = pageFinder(pages);
  const pageOf = (chapter, index) => {
    const page = typeof chapter.page === 'number' ? chapter.page : typeof chapter.pos === 'number'
      ? pageAt(chapter.pos)
      : Math.max(1, Math.round((index / chapters.length) * count) + 1);
    return Math.min(page, Math.max(1, count));
  };
  const shown = Math.min(chapters.length, MAX_CONTENTS_ROWS);
  const rows = [];
  for (let index = 0; index < shown; index += 1) {
    const chapter = chapters[index];
    const row = { label: chapter.title, page: pageOf(chapter, index) };
    if (chapter.level > 0) row.level = chapter.level;
    rows.push(row);
  }
  const more = chapters.length - shown;
  if (more > 0) {
    rows.push({ label: `${more.toLocaleString('en-US')} more chapters: type a page number in the page box`, page: pageOf(chapters[shown], shown) });
  }
  return rows;
}
