// A book's CSS with every address that leads out of the book taken away: `url()` values become
// `url("")` (which loads nothing), address strings of image-set() and the like become "", and
// `@import` rules that import from outside are dropped whole. The book documents' policy refuses
// such loads anyway; this is so that none is even tried, and so that a document's text says what it
// will load. Everything else stays as the book wrote it, comments and white space included.
//
// The scan follows the tokens of CSS Syntax Level 3 closely enough for addresses: comments,
// strings, url tokens and names with escapes (`u\72l(`, `@\69mport`, `url(\68ttp://...)`), so that
// an escaped spelling is judged by what it means. `isAllowed(address)` answers whether an address
// (decoded) may stay.

// Functions whose string arguments are addresses, beside url() itself.
const ADDRESS_FUNCTIONS = new Set(['url', 'src', 'image', 'image-set', '-webkit-image-set', 'cross-fade', '-webkit-cross-fade']);
const EMPTY_URL = 'url("")';

const isHexDigit = (c) => /^[0-9a-fA-F]$/.test(c);
const isWhiteSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';
const isNameCharacter = (c) => /^[A-Za-z0-9_-]$/.test(c) || (c !== undefined && c.codePointAt(0) >= 0x80);

// Reads the escape at css[at] (a backslash); answers the character it stands for and where it ends.
function readEscape(css, at) {
  let end = at + 1;
  let hex = '';
  while (hex.length < 6 && isHexDigit(css[end])) hex += css[end++];
  if (!hex) return end < css.length ? { value: css[end], end: end + 1 } : { value: '\uFFFD', end };
  if (css[end] === '\r' && css[end + 1] === '\n') end += 2;
  else if (isWhiteSpace(css[end])) end += 1;
  const code = Number.parseInt(hex, 16);
  const valid = code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
  return { value: valid ? String.fromCodePoint(code) : '\uFFFD', end };
}

const startsEscape = (css, at) => css[at] === '\\' && css[at + 1] !== '\n' && css[at + 1] !== '\r' && css[at + 1] !== '\f';

// A name (identifier characters and escapes) from css[at]; answers its decoded value and its end.
function readName(css, at) {
  let value = '';
  let end = at;
  for (;;) {
    if (isNameCharacter(css[end])) value += css[end++];
    else if (startsEscape(css, end)) {
      const escape = readEscape(css, end);
      value += escape.value;
      end = escape.end;
    } else return { value, end };
  }
}

function readString(css, at) {
  const quote = css[at];
  let value = '';
  let end = at + 1;
  while (end < css.length) {
    const c = css[end];
    if (c === quote) return { value, end: end + 1 };
    if (c === '\n') return { value, end, bad: true };
    if (c === '\\') {
      if (end + 1 >= css.length) return { value, end: end + 1 };
      if (css[end + 1] === '\n' || css[end + 1] === '\f') {
        end += 2;
      } else if (css[end + 1] === '\r') {
        end += css[end + 2] === '\n' ? 3 : 2;
      } else {
        const escape = readEscape(css, end);
        value += escape.value;
        end = escape.end;
      }
      continue;
    }
    value += c;
    end += 1;
  }
  return { value, end };
}

// An unquoted url token's body from css[at] (after "url(" and its white space) to its ")".
function readUrlBody(css, at) {
  let value = '';
  let end = at;
  let bad = false;
  while (end < css.length && css[end] !== ')') {
    const c = css[end];
    if (isWhiteSpace(c)) {
      while (isWhiteSpace(css[end])) end += 1;
      if (end < css.length && css[end] !== ')') bad = true;
      continue;
    }
    if (c === '"' || c === "'" || c === '(') bad = true;
    if (c === '\\' && startsEscape(css, end)) {
      const escape = readEscape(css, end);
      value += escape.value;
      end = escape.end;
      continue;
    }
    if (c === '\\') bad = true;
    value += c;
    end += 1;
  }
  return { value, end: Math.min(end + 1, css.length), bad };
}

function skipWhiteSpace(css, at) {
  let end = at;
  while (isWhiteSpace(css[end])) end += 1;
  return end;
}

// The tokens that matter here, each with its place in the text: comments, strings, url tokens,
// functions, at-keywords, blocks and rule ends; single characters otherwise.
function* tokens(css) {
  let at = 0;
  while (at < css.length) {
    const c = css[at];
    if (c === '/' && css[at + 1] === '*') {
      const close = css.indexOf('*/', at + 2);
      const end = close === -1 ? css.length : close + 2;
      yield { type: 'comment', start: at, end };
      at = end;
    } else if (c === '"' || c === "'") {
      const string = readString(css, at);
      yield { type: 'string', start: at, end: string.end, value: string.value };
      at = string.end;
    } else if (c === '@' && (isNameCharacter(css[at + 1]) || startsEscape(css, at + 1))) {
      const name = readName(css, at + 1);
      yield { type: 'at-keyword', start: at, end: name.end, value: name.value.toLowerCase() };
      at = name.end;
    } else if (isNameCharacter(c) || startsEscape(css, at)) {
      const name = readName(css, at);
      const lower = name.value.toLowerCase();
      if (css[name.end] !== '(') {
        yield { type: 'name', start: at, end: name.end, value: lower };
        at = name.end;
        continue;
      }
      const open = name.end + 1;
      const inside = skipWhiteSpace(css, open);
      if (lower === 'url' && css[inside] !== '"' && css[inside] !== "'") {
        const body = readUrlBody(css, inside);
        yield { type: 'url', start: at, end: body.end, value: body.value, bad: body.bad };
        at = body.end;
      } else {
        yield { type: 'function', start: at, end: open, value: lower };
        at = open;
      }
    } else {
      yield { type: c, start: at, end: at + 1 };
      at += 1;
    }
  }
}

// The EPUB prefixed properties (which this engine drops) and the standard ones they stand for,
// with the values whose names changed.
const EPUB_PROPERTIES = new Map([
  ['-epub-hyphens', { name: 'hyphens' }],
  ['-epub-line-break', { name: 'line-break' }],
  ['-epub-text-align-last', { name: 'text-align-last' }],
  ['-epub-word-break', { name: 'word-break' }],
  ['-epub-text-combine', { name: 'text-combine-upright', values: { horizontal: 'all' } }],
  ['-epub-text-combine-horizontal', { name: 'text-combine-upright', values: { horizontal: 'all' } }],
  ['-epub-text-emphasis', { name: 'text-emphasis' }],
  ['-epub-text-emphasis-color', { name: 'text-emphasis-color' }],
  ['-epub-text-emphasis-position', { name: 'text-emphasis-position' }],
  ['-epub-text-emphasis-style', { name: 'text-emphasis-style' }],
  ['-epub-text-orientation', { name: 'text-orientation', values: { 'vertical-right': 'mixed', 'rotate-right': 'sideways', 'rotate-normal': 'sideways' } }],
  ['-epub-text-transform', { name: 'text-transform' }],
  ['-epub-text-underline-position', { name: 'text-underline-position', values: { alphabetic: 'auto' } }],
  ['-epub-writing-mode', { name: 'writing-mode' }],
]);
// Values of that kind in any declaration.
const EPUB_VALUES = new Map([['-epub-fullwidth', 'full-width']]);
const HAS_EPUB_PREFIX = /-epub-|\\/i;

// The CSS with every EPUB prefixed property and value written in its standard form.
export function withStandardProperties(css) {
  const text = String(css ?? '');
  if (!HAS_EPUB_PREFIX.test(text)) return text;
  const out = [];
  let kept = 0;
  const replace = (token, replacement) => {
    out.push(text.slice(kept, token.start), replacement);
    kept = token.end;
  };
  // The name read last where a declaration may start, and the declaration being read.
  let candidate = null;
  let declaration = null;
  let atStart = true;
  for (const token of tokens(text)) {
    if (token.type === 'comment') continue;
    if (token.type === ';' || token.type === '{' || token.type === '}') {
      declaration = null;
      candidate = null;
      atStart = true;
      continue;
    }
    if (token.type === ' ' || token.type === '\t' || token.type === '\n' || token.type === '\r' || token.type === '\f') continue;
    if (declaration === null && token.type === ':' && candidate) {
      declaration = EPUB_PROPERTIES.get(candidate.value) ?? {};
      if (declaration.name) replace(candidate, declaration.name);
      candidate = null;
      continue;
    }
    if (declaration !== null && token.type === 'name') {
      const value = declaration.values?.[token.value] ?? EPUB_VALUES.get(token.value);
      if (value) replace(token, value);
    }
    candidate = declaration === null && atStart && token.type === 'name' ? token : null;
    atStart = false;
  }
  out.push(text.slice(kept));
  return out.join('');
}

const quoted = (address) => `"${String(address).replace(/["\\\n\r\f]/g, (c) => `\\${c.codePointAt(0).toString(16)} `)}"`;

// Answers the CSS with every address that isAllowed refuses taken away, every EPUB prefixed
// property in its standard form (withStandardProperties), and, when `rewrite(address)` is given,
// every address it answers a new one for (a text) given that one instead.
export function cleanBookCss(css, isAllowed, rewrite = null) {
  const text = withStandardProperties(css);
  const out = [];
  let kept = 0;
  const replace = (start, end, replacement) => {
    out.push(text.slice(kept, start), replacement);
    kept = end;
  };
  // The functions open around the current token, innermost last; and the at-rule being read.
  const functions = [];
  let rule = null;
  for (const token of tokens(text)) {
    if (rule && (token.type === ';' || token.type === '{' || token.type === '}')) {
      // An @import whose address is refused goes whole: its ";" too, replaced by a space so that
      // the text on either side cannot join into something new.
      if (rule.refused && token.type === ';') replace(rule.start, token.end, ' ');
      rule = null;
    }
    switch (token.type) {
      case 'at-keyword':
        if (!functions.length) rule = { name: token.value, start: token.start, address: null, refused: false };
        break;
      case 'url':
        if (rule?.name === 'namespace') break; // A namespace name, never loaded.
        if (rule?.name === 'import' && rule.address === null) {
          rule.address = token.value;
          rule.refused = token.bad || !isAllowed(token.value);
          if (!rule.refused && rewrite?.(token.value)) replace(token.start, token.end, `url(${quoted(rewrite(token.value))})`);
        } else if (token.bad || !isAllowed(token.value)) replace(token.start, token.end, EMPTY_URL);
        else if (rewrite?.(token.value)) replace(token.start, token.end, `url(${quoted(rewrite(token.value))})`);
        break;
      case 'string': {
        const inFunction = functions.length > 0;
        const isAddress = inFunction ? ADDRESS_FUNCTIONS.has(functions.at(-1)) : rule?.name === 'import';
        if (!isAddress || rule?.name === 'namespace') break;
        if (rule?.name === 'import' && rule.address === null) {
          rule.address = token.value;
          rule.refused = !isAllowed(token.value);
          if (!rule.refused && rewrite?.(token.value)) replace(token.start, token.end, quoted(rewrite(token.value)));
        } else if (!isAllowed(token.value)) replace(token.start, token.end, '""');
        else if (rewrite?.(token.value)) replace(token.start, token.end, quoted(rewrite(token.value)));
        break;
      }
      case 'function':
        functions.push(token.value);
        break;
      case '(':
        functions.push('');
        break;
      case ')':
        functions.pop();
        break;
      default:
    }
  }
  // An @import cut off by the end of the text.
  if (rule?.refused) replace(rule.start, text.length, ' ');
  out.push(text.slice(kept));
  // CSS inside an HTML style element ends at the first "</style": one that the book hid in a
  // string or comment must not close the element when the document is parsed again.
  return out.join('').replace(/<\//g, '<\\/');
}
