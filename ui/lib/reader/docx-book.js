// What a DOCX file is before it is converted: a ZIP container (as every DOCX is), a legacy Word
// file (an OLE compound document) or something else; its parts checked before the converter sees
// them; and where its headings stand among the pages.

import { openCappedZip } from '../archive/capped-zip.js';
import { DOCX_BLOCKS_PER_PAGE } from './text-pages.js';
import { headingText } from './markup-text.js';
import { decodeXml, refuseXmlEntities } from './xml-text.js';

const ZIP_SIGNATURE = [0x50, 0x4b, 0x03, 0x04];
const OLE_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0];

const startsWith = (bytes, signature) => signature.every((byte, index) => bytes[index] === byte);

// 'zip', 'legacy' or 'other'.
export function docxContainer(buffer) {
  const bytes = new Uint8Array(buffer, 0, Math.min(4, buffer.byteLength));
  if (startsWith(bytes, ZIP_SIGNATURE)) return 'zip';
  return startsWith(bytes, OLE_SIGNATURE) ? 'legacy' : 'other';
}

const HEADINGS = 'h1, h2, h3';

// The markup's h1 to h3 headings in document order, [{ title, page }]: page is the page of 8
// top-level blocks that holds the heading (the block it is, or lies in). `parseHtml(markup)` answers
// an HTML document.
export function markupHeadings(markup, parseHtml) {
  const headings = [];
  Array.from(parseHtml(markup).body.children).forEach((block, index) => {
    const page = Math.floor(index / DOCX_BLOCKS_PER_PAGE) + 1;
    const found = block.matches(HEADINGS) ? [block] : Array.from(block.querySelectorAll(HEADINGS));
    for (const heading of found) headings.push({ title: headingText(heading), page });
  });
  return headings;
}

// The part that names the document's title and author.
export const CORE_PROPERTIES_PART = 'docProps/core.xml';
const DC_NS = 'http://purl.org/dc/elements/1.1/';

// { title, author } of the core properties' XML (dc:title, dc:creator; empty when absent or when
// the part is no XML). `parseXml(text)` answers an XML document.
export function docxCoreProperties(xml, parseXml) {
  const doc = xml ? parseXml(xml) : null;
  if (!doc?.documentElement || doc.getElementsByTagName('parsererror').length) return { title: '', author: '' };
  const value = (name) => (doc.getElementsByTagNameNS(DC_NS, name)[0]?.textContent ?? '').replace(/\s+/g, ' ').trim();
  return { title: value('title'), author: value('creator') };
}

const XML_PART = /\.(xml|rels)$/i;

// The document's parts, each read through the archive caps (64 MiB a part, 256 MiB together) and
// each XML part refused when it defines entities, put together again as an archive of stored
// entries: the converter is handed only parts that passed, and inflates nothing of its own.
// `onXmlPart(name, text)` hears of each XML part that passed. Fails with ArchiveTooLarge,
// XmlRefusal or the archive's own error.
export async function checkedDocxArchive(JSZip, bytes, { onXmlPart = () => {} } = {}) {
  const capped = await openCappedZip(bytes);
  const checked = new JSZip();
  for (const { name, dir } of capped.entries()) {
    if (dir) continue;
    const data = await capped.read(name);
    if (XML_PART.test(name)) onXmlPart(name, refuseXmlEntities(decodeXml(data)));
    checked.file(name, data, { binary: true, createFolders: false });
  }
  return checked.generateAsync({ type: 'arraybuffer', compression: 'STORE' });
}

// { rawText, markup } of the checked archive: mammoth's raw text (for analysis and search) and its
// markup, not yet cleaned ('' when it cannot be made: the document is then shown as text pages).
// Fails when the raw text cannot be read.
export async function convertDocx(mammoth, arrayBuffer) {
  const { value: rawText } = await mammoth.extractRawText({ arrayBuffer });
  let markup = '';
  try {
    markup = (await mammoth.convertToHtml({ arrayBuffer })).value ?? '';
  } catch (failure) {
    console.error('converting the DOCX to markup failed:', failure);
  }
  return { rawText, markup };
}

// How many of the markup's top-level nodes are cleaned in one step.
const CLEANED_NODES_PER_STEP = 16;

// The markup of `doc`'s body (the converter's markup, parsed) cleaned by `clean(markup)` (markup in,
// cleaned markup out) a few top-level nodes a step, as a generator whose value, once done, is the
// cleaned markup: the same as the whole cleaned at once, as each rule of the cleaning is one
// element's. The body's nodes are taken out of `doc`.
export function* cleanedMarkupSteps(doc, clean) {
  const nodes = Array.from(doc.body.childNodes);
  const holder = doc.createElement('div');
  let cleaned = '';
  for (let at = 0; at < nodes.length; at += CLEANED_NODES_PER_STEP) {
    holder.replaceChildren(...nodes.slice(at, at + CLEANED_NODES_PER_STEP));
    cleaned += clean(holder.innerHTML);
    yield;
  }
  return cleaned;
}
