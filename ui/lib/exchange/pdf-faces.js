// Which face draws a text in a PDF. The standard PDF fonts (Helvetica, Times) encode only the
// Windows Latin-1 characters; any other text is drawn with an embedded Unicode TrueType face, the
// CJK face when it holds Chinese, Japanese or Korean characters.

// The characters of Windows code page 1252 beyond Latin-1.
const CP1252_EXTRAS = new Set('€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ');

const CJK = /[\u1100-\u11ff\u2e80-\u303f\u3040-\u30ff\u3100-\u31ff\u3200-\u4dbf\u4e00-\u9fff\ua960-\ua97f\uac00-\ud7ff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef]|[\u{20000}-\u{3134f}]/u;

function isStandardChar(char) {
  const code = char.codePointAt(0);
  return code === 0x0a || code === 0x0d || code === 0x09 || (code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff) || CP1252_EXTRAS.has(char);
}

// null: a standard font serves; else "cjk" or "unicode".
export function pdfFaceFor(text) {
  const value = String(text ?? '');
  let standard = true;
  for (const char of value) {
    if (!isStandardChar(char)) {
      standard = false;
      break;
    }
  }
  if (standard) return null;
  return CJK.test(value) ? 'cjk' : 'unicode';
}

// The embedded faces: the file each is shipped as, and the family name it is given in a document.
export const PDF_FACES = Object.freeze({
  unicode: { file: 'DejaVuSans.ttf', family: 'OrvelUnicode', style: 'normal' },
  unicodeBold: { file: 'DejaVuSans-Bold.ttf', family: 'OrvelUnicode', style: 'bold' },
  cjk: { file: 'DroidSansFallbackFull.ttf', family: 'OrvelCJK', style: 'normal' },
});

// The face entry for a text drawn in the given style (bold draws with the bold Unicode face; the CJK
// face has one weight).
export function pdfFaceEntry(face, style) {
  if (face === 'cjk') return 'cjk';
  return style === 'bold' || style === 'bolditalic' ? 'unicodeBold' : 'unicode';
}
