// Where a line of text may be broken: after a run of spaces, and between the characters of Chinese
// and Japanese text (which has no spaces), though not before closing or after opening punctuation.

const IDEOGRAPHIC = /[\u2e80-\u2fff\u3000-\u30ff\u3100-\u31ff\u3200-\u9fff\uf900-\ufaff\uff00-\uffef]/u;
const NO_BREAK_BEFORE = new Set('、。，．・：；？！）」』】〕〉》〙〗ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々〜…‥,.;:!?)]}');
const NO_BREAK_AFTER = new Set('（「『【〔〈《〘〖([{');
const MARK = /\p{M}/u;

// The text cut into pieces [{ text, space }], each ending where a break may fall: `text` without
// the spaces after it, `space` those spaces (dropped when the line breaks there).
export function breakPieces(text) {
  const chars = [...String(text)];
  const pieces = [];
  let current = '';
  let space = '';
  const close = () => {
    if (current || space) pieces.push({ text: current, space });
    current = '';
    space = '';
  };
  chars.forEach((char, index) => {
    if (char === ' ' || char === '\t') {
      space += char;
      return;
    }
    if (space) close();
    const before = chars[index - 1];
    const breakHere = current && before && !MARK.test(char)
      && (IDEOGRAPHIC.test(char) || IDEOGRAPHIC.test(before))
      && !NO_BREAK_BEFORE.has(char) && !NO_BREAK_AFTER.has(before);
    if (breakHere) close();
    current += char;
  });
  close();
  return pieces;
}

// A piece too wide for a line is cut between characters, never between a letter and its marks.
export function clusters(text) {
  const out = [];
  for (const char of String(text)) {
    if (out.length > 0 && MARK.test(char)) out[out.length - 1] += char;
    else out.push(char);
  }
  return out;
}
