// Chapter headings of a plain text, as books write them: a line that names a chapter, part, book,
// stave, volume or section and its number ("Chapter 1", "CHAPTER I.", "STAVE I:  MARLEY'S GHOST",
// "Part One"), a roman numeral alone after a blank line, a numbered title ("1. Introduction") or a
// short line in capitals ("THE MILL"). A heading that only names its number takes the title line
// right below it ("CHAPTER I." over "Down the Rabbit-Hole"). The book's own contents list, the same
// headings close together before any chapter's text, is left out, so each chapter is found once.

const HEADING_LENGTH = 60;
// Words between two headings of a contents list at most; a chapter has more.
const CONTENTS_GAP_WORDS = 40;
// What may follow a heading's number on its line.
const HEADING_REST_LENGTH = 60;
// A step of the scan reads at most this many lines, or finds at most this many headings.
const LINES_PER_STEP = 1000;
const HEADINGS_PER_STEP = 200;

const UNITS = 'one|two|three|four|five|six|seven|eight|nine';
const TEENS = 'ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen';
const TENS = 'twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety';
const ORDINALS = 'first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth|eleventh|twelfth|last';
const NUMBER = `\\d{1,4}|[ivxlcdm]+|(?:${TENS})(?:[- ](?:${UNITS}))?|${TEENS}|${UNITS}|${ORDINALS}|hundred`;

const NAMED = new RegExp(`^(chapter|part|book|stave|volume)\\s+(${NUMBER})(?![\\w'\u2019-])(.*)$`, 'i');
const SECTION = /^(section)\s+(\d+)(?!\w)(.*)$/i;
const ROMAN_ALONE = /^([IVXLCDM]+)\.?$/;
const NUMBERED = /^\d+\.\s+[A-Z].{3,60}/;
const CAPITALS = /^[A-Z][A-Z\s'\u2019.,:;!?&()\u2013\u2014-]{4,59}$/;
const VALID_ROMAN = /^M{0,3}(?:CM|CD|D?C{0,3})(?:XC|XL|L?X{0,3})(?:IX|IV|V?I{0,3})$/i;
// A line of prose: words in lower case ending as a sentence or a clause does.
const PROSE_END = /[a-z][^A-Z]*[.,;!?]["'\u201d\u2019)]*$/;

const collapse = (text) => text.replace(/\s+/g, ' ').trim();
const isRoman = (text) => text.length > 0 && VALID_ROMAN.test(text);

// { title, key, bare } for a line that is a heading by itself; bare: it names only its number.
function namedHeading(line) {
  const match = NAMED.exec(line) ?? SECTION.exec(line);
  if (!match) return null;
  const [, word, number, rest] = match;
  if (/^[ivxlcdm]+$/i.test(number) && !isRoman(number)) return null;
  const after = rest.trim();
  if (after.length > HEADING_REST_LENGTH || PROSE_END.test(after)) return null;
  return {
    title: collapse(line), key: `${word.toLowerCase()} ${number.toLowerCase().replace(/[\s-]+/g, ' ')}`, bare: !/[\p{L}\d]/u.test(after),
    rest: collapse(after.replace(/^[^\p{L}\d]+/u, '')),
  };
}

// Each test runs only on lines that could pass it, as most lines of a book are prose.
function lineHeading(line, previousBlank) {
  const first = line[0];
  const named = 'CcPpBbSsVv'.includes(first) ? namedHeading(line) : null;
  if (named) return named;
  if (line.length <= 10) {
    const roman = ROMAN_ALONE.exec(line);
    if (roman) return previousBlank() && isRoman(roman[1]) ? { title: line, key: `roman ${roman[1].toLowerCase()}`, bare: true } : null;
  }
  if (first >= '0' && first <= '9') {
    const numbered = NUMBERED.exec(line);
    return numbered ? { title: numbered[0], key: collapse(numbered[0]).toLowerCase(), bare: false } : null;
  }
  if (line.length <= 60 && !/[a-z]/.test(line) && CAPITALS.test(line) && (line.match(/[A-Z]/g)?.length ?? 0) >= 4) {
    return { title: collapse(line), key: collapse(line).toLowerCase(), bare: false, capitals: true };
  }
  return null;
}

// Lines that may be headings: those that begin (after spaces) with a capital or a digit, or with a
// heading's word in lower case. Every other line is passed over on its first letter, which keeps
// the scan of a long book fast.
const LOWER_WORDS = { c: ['chapter'], p: ['part'], b: ['book'], s: ['stave', 'section'], v: ['volume'] };

function mayBeHeading(text, at) {
  const code = text.charCodeAt(at);
  if ((code >= 65 && code <= 90) || (code >= 48 && code <= 57)) return true;
  const words = LOWER_WORDS[text[at]];
  return words !== undefined && words.some((word) => text.startsWith(word, at));
}

const lineAfter = (text, end) => {
  const next = text.indexOf('\n', end + 1);
  return end >= text.length ? '' : text.slice(end + 1, next < 0 ? text.length : next).trim();
};

// Whether the line before the one that begins at `start` is blank (or there is none).
function blankBefore(text, start) {
  if (start === 0) return true;
  const previous = text.lastIndexOf('\n', start - 2) + 1;
  return !/\S/.test(text.slice(previous, start - 1));
}

// The title line under a heading that names only its number: the next line, when it is short,
// begins with a capital, and is no heading of its own and no sentence.
function subtitle(next) {
  if (next.length > HEADING_LENGTH || !/^\P{L}*\p{Lu}/u.test(next) || PROSE_END.test(next)) return '';
  return lineHeading(next, () => false) ? '' : next;
}

// Whether fewer than `limit` words lie between two offsets.
function fewerWords(text, from, to, limit) {
  const words = /\S+/g;
  words.lastIndex = from;
  for (let count = 0; count < limit; count += 1) {
    const match = words.exec(text);
    if (!match || match.index >= to) return true;
  }
  return false;
}

// Leaves out the headings of a contents list at the start: of the leading run of headings with few
// words between them (and the one that ends it), those that the book names again later (`lastAt`:
// each key's last index). Answers those kept and those left out, in order. A key is the heading's
// kind and number ("chapter i"), so a contents row with its title on the same line is known too.
function* withoutContentsList(text, headings, lastAt) {
  let run = 0;
  while (run < headings.length - 1) {
    const heading = headings[run];
    if (!fewerWords(text, heading.pos + heading.length, headings[run + 1].pos, CONTENTS_GAP_WORDS)) break;
    run += 1;
    if (run % HEADINGS_PER_STEP === 0) yield;
  }
  const kept = [];
  const left = [];
  for (let index = 0; index < headings.length; index += 1) {
    const heading = headings[index];
    (run < 1 || index > run || lastAt.get(heading.key) === index ? kept : left).push(heading);
    if (index % (HEADINGS_PER_STEP * 10) === 0) yield;
  }
  return { kept, left };
}

// Verse: a paragraph of two or more lines, each short (a prose paragraph is one line, or lines wrapped
// near the full width), of several words (a list of names or numbers is none) and none a heading (a
// contents list is none).
const VERSE_LINE_LENGTH = 56;
const VERSE_LOOK_BACK_LINES = 12;

function isVerse(lines) {
  return lines.length >= 2 && lines.every((line) => line.length < VERSE_LINE_LENGTH)
    && lines.filter((line) => line.split(/\s+/).length >= 3).length >= 2
    && !lines.some((line) => lineHeading(line, () => false));
}

// The lines of the paragraph before the line that begins at `start` (after the blank lines between).
function paragraphBefore(text, start) {
  const lines = [];
  let end = start - 1;
  while (end > 0 && lines.length < VERSE_LOOK_BACK_LINES) {
    const from = text.lastIndexOf('\n', end - 1) + 1;
    const line = text.slice(from, end).trim();
    if (line) lines.unshift(line);
    else if (lines.length) break;
    end = from - 1;
  }
  return lines;
}

// A line of capitals is a heading only when it stands apart as one: a blank line (or a heading)
// above it, a blank line below, and no verse just before ("CHORUS." between a song's stanzas).
function standsApart(text, start, end, previous) {
  if (lineAfter(text, end)) return false;
  if (!blankBefore(text, start) && previous?.end !== start - 1) return false;
  const before = paragraphBefore(text, start);
  return !isVerse(before);
}

// The title below a heading that names only its number, as the book's contents list names it
// (`named`): its words on the lines right below, or below one blank line; '' when they are not.
function namedTitleBelow(text, end, named) {
  const lines = [];
  let blanks = 0;
  for (let at = end + 1; at < text.length && lines.length < 3;) {
    const next = text.indexOf('\n', at);
    const line = text.slice(at, next < 0 ? text.length : next).trim();
    at = next < 0 ? text.length : next + 1;
    if (!line) {
      blanks += 1;
      if (lines.length || blanks > 1) break;
      continue;
    }
    lines.push(line);
    if (collapse(lines.join(' ')).length >= named.length) break;
  }
  const below = collapse(lines.join(' '));
  const ends = below.length === named.length || /[^\p{L}\d]/u.test(below[named.length] ?? '');
  return below.toLowerCase().startsWith(named.toLowerCase()) && ends ? below.slice(0, named.length) : '';
}

// [{ title, pos }] in the order of the text; pos is the offset of the heading's first character.
export function findHeadings(text) {
  const steps = headingSteps(text);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// The same in steps of a few hundred lines or headings (a generator whose value, once done, is the
// headings), so that a text of endless headings can be scanned while the page answers.
export function* headingSteps(text) {
  const source = String(text);
  const indent = /[ \t]*/y;
  const headings = [];
  // The last place of each heading's key, for the contents list to be told from the chapters.
  const lastAt = new Map();
  for (let start = 0, lines = 1; start < source.length; lines += 1) {
    let end = source.indexOf('\n', start);
    if (end < 0) end = source.length;
    indent.lastIndex = start;
    indent.exec(source);
    const at = Math.min(indent.lastIndex, end);
    if (at < end && mayBeHeading(source, at)) {
      const line = source.slice(at, end).trim();
      const lineStart = start;
      const found = lineHeading(line, () => blankBefore(source, lineStart));
      const heading = found?.capitals && !standsApart(source, lineStart, end, headings.at(-1)) ? null : found;
      const below = heading?.bare ? subtitle(lineAfter(source, end)) : '';
      if (heading) {
        headings.push({
          title: (below ? `${heading.title} ${collapse(below)}` : heading.title).slice(0, HEADING_LENGTH),
          key: heading.key,
          pos: at,
          length: line.length,
          end,
          rest: below ? collapse(below) : heading.rest ?? '',
          bare: heading.bare && !below,
        });
        lastAt.set(heading.key, headings.length - 1);
        if (headings.length % HEADINGS_PER_STEP === 0) yield;
      }
    }
    start = end + 1;
    if (lines % LINES_PER_STEP === 0) yield;
  }
  const { kept, left } = yield* withoutContentsList(source, headings, lastAt);
  // A heading the contents list names with its title takes that title from the lines below it.
  const named = new Map(left.filter((heading) => heading.rest).map((heading) => [heading.key, heading.rest]));
  const found = [];
  for (const { title, pos, key, end, bare } of kept) {
    const below = bare && named.has(key) ? namedTitleBelow(source, end, named.get(key)) : '';
    found.push({ title: (below ? `${title} ${below}` : title).slice(0, HEADING_LENGTH), pos });
    if (found.length % HEADINGS_PER_STEP === 0) yield;
  }
  return found;
}
