// The words of a PDF page as boxes over its image, for a transparent, selectable text layer: one
// box per word, the union of its glyphs' boxes, in CSS pixels at the page's render scale, and a
// line break after each line so that a phrase running over two lines still has a space in it; and
// those words grouped into the runs of text the layer is made of.
//
// Works on a MuPDF structured text made with "preserve-spans" (anything with its walk).

import { visitAnnotationTexts } from './pdf-annotations.js';

// A glyph the engine gives a line of its own may continue the word of the line before: when it
// stands on the same print line, no further from that word's end than this share of its height.
const JOIN_GAP_SHARE = 0.3;

// The characters of each line of the structured text as code points: the engine's walk hands each
// character over as one UTF-16 unit, which garbles those beyond U+FFFF (a pair of surrogates), while
// its plain text has them whole. Answers, for the next walked line of `count` characters, the
// characters of its plain-text line when that line has as many (a pair of surrogates one), else null.
function plainLines(structuredText) {
  let lines = [];
  try {
    lines = String(structuredText.asText?.() ?? '').split('\n');
  } catch {
    lines = [];
  }
  let next = 0;
  return (count) => {
    while (next < lines.length && lines[next] === '' && count > 0) next++;
    const line = next < lines.length ? Array.from(lines[next]) : null;
    next++;
    return line && line.length === count ? line : null;
  };
}

const boxOf = (quad) => ({
  left: Math.min(quad[0], quad[2], quad[4], quad[6]),
  top: Math.min(quad[1], quad[3], quad[5], quad[7]),
  right: Math.max(quad[0], quad[2], quad[4], quad[6]),
  bottom: Math.max(quad[1], quad[3], quad[5], quad[7]),
});

// Whether a glyph's box carries on the word's box on its print line, right after it.
function continuesWord(word, glyph) {
  const height = word.bottom - word.top;
  if (!(height > 0)) return false;
  const middle = (glyph.top + glyph.bottom) / 2;
  return middle > word.top && middle < word.bottom
    && Math.abs((glyph.bottom - glyph.top) - height) <= height * JOIN_GAP_SHARE
    && glyph.left >= word.right - height * JOIN_GAP_SHARE && glyph.left <= word.right + height * JOIN_GAP_SHARE;
}

// Answers entries in reading order: { text, left, top, width, height, face } for a word (its text
// ends with a space when white space followed it on the line) and { lineBreak: true } at each line
// end. `origin` is the page bounds' left and top; words whose box has no area are left out. `face`
// is what `faceOf` answers for the font of the word's first letter (null without it). Characters
// are code points; a line the engine ends inside a word (a glyph a line, or a word cut in two) that
// the next line carries on at once on the same print line joins it, so the word stays whole.
export function textLayerItems(structuredText, scale, [originLeft, originTop], faceOf = () => null) {
  const items = [];
  const lineOf = plainLines(structuredText);
  let text = '';
  let box = null;
  let face = null;
  let line = [];
  let lineEnded = false;

  const emit = (trailingSpace) => {
    if (text && box) {
      const width = (box.right - box.left) * scale;
      const height = (box.bottom - box.top) * scale;
      if (width > 0 && height > 0) {
        items.push({
          text: trailingSpace ? `${text} ` : text,
          left: (box.left - originLeft) * scale,
          top: (box.top - originTop) * scale,
          width,
          height,
          face,
        });
      }
    }
    text = '';
    box = null;
  };

  const take = ({ character, font, quad }) => {
    if (/^\s*$/.test(character)) {
      if (lineEnded) {
        emit(false);
        items.push({ lineBreak: true });
        lineEnded = false;
      }
      emit(true);
      return;
    }
    const glyph = boxOf(quad);
    if (lineEnded) {
      lineEnded = false;
      if (!(box && continuesWord(box, glyph))) {
        emit(false);
        items.push({ lineBreak: true });
      }
    }
    if (box) {
      box.left = Math.min(box.left, glyph.left);
      box.top = Math.min(box.top, glyph.top);
      box.right = Math.max(box.right, glyph.right);
      box.bottom = Math.max(box.bottom, glyph.bottom);
    } else {
      box = glyph;
    }
    if (!text) face = faceOf(font);
    text += character;
  };

  structuredText.walk({
    onChar(character, _origin, font, _size, quad) {
      line.push({ character, font, quad });
    },
    endLine() {
      const whole = lineOf(line.length);
      line.forEach((glyph, i) => {
        const point = whole?.[i];
        // The walk's unit is the low 16 bits of the code point.
        if (point && point.codePointAt(0) % 0x10000 === glyph.character.charCodeAt(0)) glyph.character = point;
        take(glyph);
      });
      line = [];
      if (lineEnded) {
        emit(false);
        items.push({ lineBreak: true });
      }
      lineEnded = true;
    },
  });
  if (lineEnded) {
    emit(false);
    items.push({ lineBreak: true });
  }
  return items;
}

// How far a word the engine lays out may stand from its print, as a share of the line's height
// (never under MIN_DRIFT_PX), before its run ends and it starts a new one.
const DRIFT_SHARE = 0.12;
const MIN_DRIFT_PX = 1;
// The size at which a text's width stands for its width at any size, for choosing a run's size.
const REFERENCE_SIZE_PX = 100;

const round3 = (value) => Math.round(value * 1000) / 1000;
// Characters as the engine sets them: a pair of surrogates is one.
function codePoints(text) {
  const pairs = text.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g);
  return pairs ? text.length - pairs.length : text.length;
}

// A word with what the run fitting needs: its character counts, with and without its trailing
// space, and its widths in the layer font at a whole font size (the engine rounds a font's size,
// and at small sizes each glyph's advance too, so a width at one size is no scaled copy of the
// width at another; measured once per size).
function measured(item, widthAt) {
  const letters = item.text.trimEnd();
  const bySize = new Map();
  return {
    text: item.text,
    face: item.face,
    left: item.left,
    top: item.top,
    width: item.width,
    height: item.height,
    characters: codePoints(item.text),
    letters: codePoints(letters),
    reference: widthAt(letters, REFERENCE_SIZE_PX, item.face) / REFERENCE_SIZE_PX,
    at(size) {
      let widths = bySize.get(size);
      if (!widths) {
        widths = { natural: widthAt(item.text, size, item.face), lettersNatural: widthAt(letters, size, item.face) };
        bySize.set(size, widths);
      }
      return widths;
    },
  };
}

// Fits `words` (one row's, left to right, measured) as one run: the whole font size nearest to the
// one that gives its letters their printed width, a letter spacing that makes up for the rest, and
// a word spacing that gives the spaces what remains of the row, so that the run ends where its last
// word's print ends (the spaces of a justified line are wider than the font's). Answers these and
// the furthest any word's edges then stand from their print.
function fitRun(words, height) {
  let letters = 0;
  let lettersPrinted = 0;
  let reference = 0;
  for (const word of words) {
    letters += word.letters;
    lettersPrinted += word.width;
    reference += word.reference;
  }
  const fontSize = Math.max(1, Math.round(reference > 0 ? lettersPrinted / reference : height));
  let lettersNatural = 0;
  let natural = 0;
  let characters = 0;
  let spaces = 0;
  const starts = [];
  words.forEach((word, i) => {
    const widths = word.at(fontSize);
    starts.push({ natural, characters, spaces });
    lettersNatural += widths.lettersNatural;
    const whole = i < words.length - 1;
    natural += whole ? widths.natural : widths.lettersNatural;
    characters += whole ? word.characters : word.letters;
    if (whole) spaces += word.characters - word.letters;
  });
  const left = words[0].left;
  const last = words.at(-1);
  const letterSpacing = (lettersPrinted - lettersNatural) / letters;
  const rest = last.left + last.width - left - natural - characters * letterSpacing;
  const wordSpacing = spaces > 0 ? rest / spaces : 0;
  let drift = 0;
  words.forEach((word, i) => {
    const laidLeft = left + starts[i].natural + starts[i].characters * letterSpacing + starts[i].spaces * wordSpacing;
    const laidRight = laidLeft + word.at(fontSize).lettersNatural + word.letters * letterSpacing;
    drift = Math.max(drift, Math.abs(laidLeft - word.left), Math.abs(laidRight - (word.left + word.width)));
  });
  return { fontSize, letterSpacing, wordSpacing, drift };
}

// A word may join the run before it when it follows it on the same print line, left to right, in
// the same face.
function continuesRun(run, word) {
  const last = run.words.at(-1);
  return last.text.endsWith(' ')
    && word.face === last.face
    && word.left >= last.left + last.width - run.height * DRIFT_SHARE
    && Math.abs(word.top - run.top) <= run.height * DRIFT_SHARE * 2
    && Math.abs(word.height - run.height) <= run.height * DRIFT_SHARE * 2;
}

// Groups the entries of textLayerItems into runs of text, each one element of the layer:
// { text, face, left, top, fontSize, lineHeight, letterSpacing, wordSpacing } (CSS pixels) for the
// words of a print line that the engine, setting them in the layer font for their face at that
// size and spacing in a line of that height, lays out within a small drift of their print;
// { lineBreak: true } entries stay where they were. `widthAt(text, size, face)` is the engine's
// width of a text in the layer font for `face` at a whole font size in pixels, set without kerning
// or ligatures.
export function textLayerRuns(items, widthAt) {
  const runs = [];
  let run = null;
  const close = () => {
    if (run) {
      runs.push({
        text: run.words.map((word) => word.text).join(''),
        face: run.words[0].face,
        left: run.left,
        top: run.top,
        fontSize: run.fit.fontSize,
        lineHeight: round3(run.height),
        letterSpacing: round3(run.fit.letterSpacing),
        wordSpacing: round3(run.fit.wordSpacing),
      });
    }
    run = null;
  };
  for (const entry of items) {
    if (entry.lineBreak) {
      close();
      runs.push(entry);
      continue;
    }
    const item = measured(entry, widthAt);
    if (run && continuesRun(run, item)) {
      const fit = fitRun([...run.words, item], run.height);
      if (fit.drift <= Math.max(MIN_DRIFT_PX, run.height * DRIFT_SHARE)) {
        run.words.push(item);
        run.fit = fit;
        continue;
      }
    }
    close();
    run = { words: [item], left: item.left, top: item.top, height: item.height };
    run.fit = fitRun(run.words, run.height);
  }
  close();
  return runs;
}

// The text layer's entries for what a page's annotations and fields show (pdf-annotations.js),
// after the page's own: an appearance's words where they stand, else one box over the annotation
// holding its contents or value. The arguments are textLayerItems's, with a MuPDF page.
export function annotationLayerItems(page, scale, [originLeft, originTop], faceOf = () => null) {
  const items = [];
  visitAnnotationTexts(page, ({ text, structured, bounds: [left, top, right, bottom] }) => {
    if (structured) {
      items.push(...textLayerItems(structured, scale, [originLeft, originTop], faceOf));
      return;
    }
    const width = (right - left) * scale;
    const height = (bottom - top) * scale;
    if (width > 0 && height > 0) {
      items.push({ text, left: (left - originLeft) * scale, top: (top - originTop) * scale, width, height, face: faceOf(null) }, { lineBreak: true });
    }
  }, 'preserve-spans');
  return items;
}

// The kind of a print font (a MuPDF font), for the layer font set over it.
function faceOfFont(font) {
  try {
    if (font.isMono()) return 'mono';
    return font.isSerif() ? 'serif' : 'sans';
  } catch {
    return 'serif';
  }
}

// The layer's entries of `page` (a MuPDF page): its printed words (textLayerItems) and then what its
// notes and filled fields show (annotationLayerItems), each word's face that of its font; its
// structured text is freed in any case.
export function pageLayerItems(page, scale, bounds) {
  const structured = page.toStructuredText('preserve-spans');
  try {
    // A page's words share a few fonts: each is asked its kind once.
    const faces = new Map();
    const faceOf = (font) => {
      let face = faces.get(font?.pointer);
      if (!face) {
        face = faceOfFont(font);
        faces.set(font?.pointer, face);
      }
      return face;
    };
    return [...textLayerItems(structured, scale, bounds, faceOf), ...annotationLayerItems(page, scale, bounds, faceOf)];
  } finally {
    structured.destroy();
  }
}
