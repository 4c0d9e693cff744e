// Turns a caught failure into a text fit for a toast. Host calls reject with plain texts, not Error
// objects, so the value itself is taken, whatever its kind; file paths are hidden, web addresses kept.

const MAX_LENGTH = 120;
const UNKNOWN = 'unknown error';

// Left to right, one pass: a web address is consumed whole first, so the "s:/" of "https://" is never
// read as a drive; a drive letter stands alone; the home and temporary folders of the Unix systems.
// A path runs to the next white space, comma or closing parenthesis.
const PIECES = new RegExp([
  String.raw`(\b(?!file:)[a-z][a-z0-9+.-]+:\/\/[^\s"'<>]*)`,
  String.raw`(?<![a-z0-9])[a-z]:[\\/][^\s,)]*`,
  String.raw`\/(?:home|Users|var|tmp)\/[^\s,)]*`,
].join('|'), 'gi');

// The failure's own words: a text as it is, an Error's message (or, when that is empty, a name more
// telling than "Error"), anything else by its own conversion to text when it has one.
export function errorText(failure) {
  if (failure === null || failure === undefined) return '';
  if (typeof failure === 'string') return failure;
  if (typeof failure === 'object') {
    if (typeof failure.message === 'string') {
      if (failure.message.trim()) return failure.message;
      return typeof failure.name === 'string' && failure.name !== 'Error' ? failure.name : '';
    }
    const text = String(failure);
    return text.startsWith('[object ') ? '' : text;
  }
  return String(failure);
}

export function sanitizeErrMsg(failure) {
  const text = errorText(failure);
  if (!text.trim()) return UNKNOWN;
  const cleaned = text.replace(PIECES, (match, webAddress) => (webAddress ? match : '[path]'));
  if (cleaned.length <= MAX_LENGTH) return cleaned;
  // Never leave half of a surrogate pair at the cut.
  const end = /[\uD800-\uDBFF]/.test(cleaned[MAX_LENGTH - 1]) ? MAX_LENGTH - 1 : MAX_LENGTH;
  return cleaned.slice(0, end);
}
