// Which face draws each character of a text in a PDF. The standard PDF fonts (Helvetica, Times)
// encode only the characters of Windows code page 1252; every other character is drawn with the
// first embedded TrueType face whose own character map holds it (the build reads the maps into a
// coverage table, so no face has to be loaded to know what it covers).

// The characters of Windows code page 1252 beyond Latin-1.
const CP1252_EXTRAS = new Set('€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ');

export function isStandardChar(char) {
  const code = char.codePointAt(0);
  return code === 0x0a || code === 0x0d || code === 0x09 || (code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff) || CP1252_EXTRAS.has(char);
}

// The embedded faces: the file each is shipped as, the Debian package folder it comes from, and the
// family and style it is given in a document.
export const PDF_FACES = Object.freeze({
  unicode: { file: 'DejaVuSans.ttf', folder: '/usr/share/fonts/truetype/dejavu', family: 'OrvelUnicode', style: 'normal' },
  unicodeBold: { file: 'DejaVuSans-Bold.ttf', folder: '/usr/share/fonts/truetype/dejavu', family: 'OrvelUnicode', style: 'bold' },
  wide: { file: 'FreeSerif.ttf', folder: '/usr/share/fonts/truetype/freefont', family: 'OrvelWide', style: 'normal' },
  wideBold: { file: 'FreeSerifBold.ttf', folder: '/usr/share/fonts/truetype/freefont', family: 'OrvelWide', style: 'bold' },
  cjk: { file: 'DroidSansFallbackFull.ttf', folder: '/usr/share/fonts/truetype/droid', family: 'OrvelCJK', style: 'normal' },
  hangul: { file: 'NanumGothic.ttf', folder: '/usr/share/fonts/truetype/nanum', family: 'OrvelHangul', style: 'normal' },
});

// The faces asked in turn for a character, by the weight of the text: DejaVu Sans for Latin, Greek,
// Cyrillic, Arabic, Hebrew and symbols; FreeSerif for the Indic scripts, Thai and Ethiopic; Droid
// Sans Fallback for Chinese and Japanese; Nanum Gothic for Hangul (both in one weight). Bold text
// takes a regular face where no bold one has the character.
export const PDF_FACE_CHAINS = Object.freeze({
  regular: ['unicode', 'wide', 'cjk', 'hangul'],
  bold: ['unicodeBold', 'wideBold', 'unicode', 'wide', 'cjk', 'hangul'],
});

export const chainOf = (style) => (style === 'bold' || style === 'bolditalic' ? 'bold' : 'regular');

// A coverage table ({ entry: [[first, last], ...] }, sorted) as a lookup: does the face have the
// code point? jsPDF writes two bytes per UTF-16 unit, so only the Basic Multilingual Plane counts.
export function coverageLookup(coverage) {
  return (entry, code) => {
    const ranges = coverage[entry];
    if (!ranges || code > 0xffff) return false;
    let low = 0;
    let high = ranges.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const [first, last] = ranges[middle];
      if (code < first) high = middle - 1;
      else if (code > last) low = middle + 1;
      else return true;
    }
    return false;
  };
}

const WORD_CHAR = /[\p{L}\p{M}\p{N}]/u;
const MARK = /\p{M}/u;

// Splits a text into runs [{ face, text }], face null for the standard font, else a face entry of
// the chain. Each character takes the first face that has it; a word that needs one embedded face
// is drawn whole in it when that face has all its letters (so "Việt" is not cut into three faces);
// marks, spaces and punctuation stay in the run before them when its face has them. A character
// no face has (emoji) goes to the chain's first face, which draws its empty box.
export function faceRuns(text, chain, covers) {
  const chars = [...String(text ?? '')];
  const preferred = (char) => {
    if (isStandardChar(char)) return null;
    const code = char.codePointAt(0);
    return chain.find((entry) => covers(entry, code)) ?? chain[0];
  };
  const faces = chars.map(preferred);
  for (let start = 0; start < chars.length;) {
    if (!WORD_CHAR.test(chars[start])) {
      start += 1;
      continue;
    }
    let end = start;
    while (end < chars.length && WORD_CHAR.test(chars[end])) end += 1;
    const embedded = new Set(faces.slice(start, end).filter(Boolean));
    if (embedded.size === 1 && faces.slice(start, end).includes(null)) {
      const [face] = embedded;
      const word = chars.slice(start, end);
      if (word.every((char) => covers(face, char.codePointAt(0)))) faces.fill(face, start, end);
    }
    start = end;
  }
  const runs = [];
  chars.forEach((char, index) => {
    const last = runs[runs.length - 1];
    let face = faces[index];
    const joins = last && last.face !== face && (MARK.test(char) || !WORD_CHAR.test(char))
      && (last.face === null ? isStandardChar(char) : covers(last.face, char.codePointAt(0)));
    if (joins) face = last.face;
    if (last && last.face === face) last.text += char;
    else runs.push({ face, text: char });
  });
  return runs;
}
