// The XML that books bring (FictionBook files, an EPUB's container, package, contents and sections,
// a DOCX's parts): decoded as the file itself says it is encoded, and refused before any parser sees
// it when it defines entities. A parser that expands entities can be made to build gigabytes from a
// few hundred bytes of nested definitions ("billion laughs"), and the page would freeze doing it;
// no book needs entities of its own.

export const XML_TEXTS = Object.freeze({
  entities: 'The file defines XML entities, which the reader does not expand.',
  unknownEncoding: (label) => `The file names an encoding the reader does not know ("${label}").`,
});

export class XmlRefusal extends Error {}

// Entities can be defined only in a document type declaration's internal subset, so a text holds a
// definition exactly when "<!ENTITY" follows a "<!DOCTYPE". (Both inside a comment or character
// data is refused too: no book loses anything by it.)
export function definesXmlEntities(text) {
  const doctype = text.indexOf('<!DOCTYPE');
  return doctype !== -1 && text.indexOf('<!ENTITY', doctype) !== -1;
}

// Answers the text, or fails with XmlRefusal when it defines entities.
export function refuseXmlEntities(text) {
  if (definesXmlEntities(text)) throw new XmlRefusal(XML_TEXTS.entities);
  return text;
}

// Byte-order marks and the first characters "<?" of a declaration in the 16-bit forms, which say
// the encoding before any declaration can be read.
const SIGNATURES = [
  { bytes: [0xef, 0xbb, 0xbf], encoding: 'utf-8' },
  { bytes: [0xff, 0xfe], encoding: 'utf-16le' },
  { bytes: [0xfe, 0xff], encoding: 'utf-16be' },
  { bytes: [0x3c, 0x00, 0x3f, 0x00], encoding: 'utf-16le' },
  { bytes: [0x00, 0x3c, 0x00, 0x3f], encoding: 'utf-16be' },
];
const DECLARATION_BYTES = 1024;
const DECLARED_ENCODING = /^\s*<\?xml\s[^>]*?\bencoding\s*=\s*["']([^"']*)["']/;

const startsWith = (bytes, signature) => signature.every((byte, index) => bytes[index] === byte);

function decoderFor(label) {
  try {
    return new TextDecoder(label.trim());
  } catch {
    throw new XmlRefusal(XML_TEXTS.unknownEncoding(label));
  }
}

// The encoding of XML bytes: a byte-order mark or the 16-bit form of "<?", else the declaration's
// encoding (any label of the Encoding Standard), else UTF-8. A declaration of UTF-16 in bytes that
// are not 16-bit cannot be true of them, and is passed over.
export function xmlEncoding(bytes) {
  const signed = SIGNATURES.find(({ bytes: signature }) => startsWith(bytes, signature));
  if (signed) return signed.encoding;
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, DECLARATION_BYTES));
  const label = DECLARED_ENCODING.exec(head)?.[1];
  if (!label) return 'utf-8';
  const { encoding } = decoderFor(label);
  return encoding.startsWith('utf-16') ? 'utf-8' : encoding;
}

// The declaration's encoding goes once the text is decoded: what the parser is given is text, and
// a parser that believed the declaration would decode it a second time.
const ENCODING_ATTRIBUTE = /^(\s*<\?xml\s[^>]*?)\s+encoding\s*=\s*["'][^"']*["']/;

// XML bytes (an ArrayBuffer or a view) as text, decoded by xmlEncoding, without a byte-order mark.
export function decodeXml(input) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const text = decoderFor(xmlEncoding(bytes)).decode(bytes);
  return text.replace(ENCODING_ATTRIBUTE, '$1');
}
