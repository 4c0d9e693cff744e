// What a DOCX file is before it is converted: a ZIP container (as every DOCX is), a legacy Word
// file (an OLE compound document) or something else.

const ZIP_SIGNATURE = [0x50, 0x4b, 0x03, 0x04];
const OLE_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0];

const startsWith = (bytes, signature) => signature.every((byte, index) => bytes[index] === byte);

// 'zip', 'legacy' or 'other'.
export function docxContainer(buffer) {
  const bytes = new Uint8Array(buffer, 0, Math.min(4, buffer.byteLength));
  if (startsWith(bytes, ZIP_SIGNATURE)) return 'zip';
  return startsWith(bytes, OLE_SIGNATURE) ? 'legacy' : 'other';
}

// The titles of the markup's h1 to h3 headings, in document order. `parseHtml(markup)` answers an
// HTML document.
export function markupHeadings(markup, parseHtml) {
  return Array.from(parseHtml(markup).querySelectorAll('h1, h2, h3'), (heading) => heading.textContent);
}
