// The text read aloud: a page's text cut into runs of whole sentences, the stretch of a book's text
// that stands for a page when nothing on screen gives one, and a PDF page's lines without its
// running header and footer.

// A chunk is emitted once its sentences run past this many characters.
const CHUNK_CHARS = 150;
// A page of the book's whole text: this many words from (page - 1) × PAGE_STEP_WORDS.
const WINDOW_WORDS = 1200;
const PAGE_STEP_WORDS = 600;
// The header and footer bands, as a share of the page height.
const BAND_SHARE = 0.07;
const MIN_LINE_CHARS = 3;

// A sentence with its terminators and what follows them, or a last run without a terminator.
const SENTENCE = /[^.!?]+[.!?]+["'\s]*|[^.!?]+$/g;

// The chunks of `text`: the shortest runs of whole sentences longer than 150 characters (the last
// one may be shorter); a single long sentence is a chunk of its own.
export function ttsChunkText(text) {
  const sentences = text.match(SENTENCE) ?? [text];
  const chunks = [];
  let buffer = '';
  for (const sentence of sentences) {
    buffer += sentence;
    if (buffer.length > CHUNK_CHARS) {
      chunks.push(buffer.trim());
      buffer = '';
    }
  }
  if (buffer.trim()) chunks.push(buffer.trim());
  return chunks.filter(Boolean);
}

// The words of the book's text that stand for page `page` (1-based), joined by single spaces.
export function bookTextWindow(fullText, page) {
  const words = fullText.split(/\s+/).filter(Boolean);
  const start = Math.max(0, (page - 1) * PAGE_STEP_WORDS);
  return words.slice(start, start + WINDOW_WORDS).join(' ');
}

// The text of a PDF page from its MuPDF structured text (anything with its walk) and bounds
// [x0, y0, x1, y1]: lines whose vertical centre lies in the top or bottom 7 % are the running title
// and page number and are left out, as are lines of fewer than three characters.
export function bandedPageText(structuredText, [, top, , bottom]) {
  const band = (bottom - top) * BAND_SHARE;
  const headerEnd = top + band;
  const footerStart = bottom - band;
  const kept = [];
  let line = '';
  let skipped = false;
  structuredText.walk({
    beginLine(box) {
      const centre = (box[1] + box[3]) / 2;
      skipped = centre < headerEnd || centre > footerStart;
      line = '';
    },
    onChar(character) {
      if (!skipped) line += character;
    },
    endLine() {
      const trimmed = line.trim();
      if (!skipped && trimmed.length >= MIN_LINE_CHARS) kept.push(trimmed);
      line = '';
    },
  });
  return kept.join(' ');
}

// Where each chunk of `chunks` (cut from `text` by ttsChunkText) begins in `text`, so that a word
// of a chunk can be found in the page at its own place rather than at its first occurrence; -1
// for a chunk that is not a plain stretch of the text.
export function chunkStarts(text, chunks) {
  let from = 0;
  return chunks.map((chunk) => {
    const at = text.indexOf(chunk, from);
    if (at === -1) return -1;
    from = at + chunk.length;
    return at;
  });
}
