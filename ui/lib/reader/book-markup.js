// The book-markup sanitiser. A book document is cleaned as the exact text its frame will parse,
// parsed the way the frame will parse it (as HTML, or as XML for an XHTML frame), by DOMPurify,
// which knows the shapes a hand-written walk misses: markup hidden from one parser and seen by the
// next, template contents, namespace confusion. What stays is what books need: XHTML, SVG and MathML
// presentation markup, the book's own styles, its own images and fonts, its links and epub:type.
// What goes: scripts and handlers, script and data addresses, frames, objects and plugins, forms,
// templates, base addresses, refreshes and other http-equiv metadata, links other than the book's
// own style sheets, processing instructions, and every outside address that would load something.
// Elements that only hold fallback for what was taken away (object, noscript, form) leave their
// content, so that no words of the book are lost. Every document gets the book documents' policy as
// the first element of its head.
//
// A fragment of book markup (a DOCX page, an HTML or Markdown book) enters the program's own page,
// not a frame of its own, so it is held tighter: no style sheets, metadata, base addresses or forms
// at all, sources only from the book itself or inline images (nothing loads from anywhere), and
// every id and name prefixed, so that no element of the book takes the place of one of the page's
// elements, document members or globals, and no data- attribute calls one of its features.
//
// DOMPurify and the window it works in are collaborators: the page's own in the page, a DOM
// implementation's in the tests.

import { isBookAddress, isInlineSource, isLinkAddress, isLoadAddress, isStyleAddress, srcsetAddresses } from './book-addresses.js';
import { cleanBookCss } from './book-css.js';
import { boundMarkup, MAX_ATTRIBUTES_PER_ELEMENT } from './markup-bounds.js';

export const BOOK_PARSER_TYPES = Object.freeze({ html: 'text/html', xhtml: 'application/xhtml+xml' });

// The policy of every book document. A frame's own policy narrows the one it inherits from the
// page: no script at all, and nothing loaded from anywhere but the program itself and the book's
// own blob: and data: resources.
export const BOOK_DOCUMENT_POLICY = [
  "default-src 'none'",
  "script-src 'none'",
  "style-src 'self' blob: data: 'unsafe-inline'",
  "font-src 'self' blob: data:",
  "img-src 'self' blob: data:",
  "media-src 'self' blob: data:",
  "connect-src 'none'",
  "frame-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

const XHTML_NS = 'http://www.w3.org/1999/xhtml';

// Taken away with everything inside them (frames, plugins, templates) or leaving their content
// (forms and their controls, object fallback, noscript).
const FORBIDDEN_TAGS = [
  'script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'fencedframe', 'base',
  'form', 'input', 'button', 'select', 'option', 'optgroup', 'textarea', 'datalist', 'output', 'keygen',
  'template', 'noscript', 'handler', 'listener', 'animate', 'set', 'discard',
];
// DOMPurify drops a noscript's content with it; a book's noscript holds words for readers.
const UNWRAPPED_TAGS = new Set(['noscript']);
const FORBIDDEN_ATTRIBUTES = ['ping', 'action', 'formaction', 'srcdoc', 'target', 'xml:base', 'shadowroot', 'shadowrootmode'];
const BOOK_ATTRIBUTES = ['epub:type', 'epub:prefix', 'xmlns:epub', 'xml:lang', 'content'];

// DOMPurify's own address test, widened to the book's blob: resources and inline images and fonts;
// which attribute may hold which address is decided by the hook below.
const PERMITTED_ADDRESS = /^(?:(?:https?|mailto|blob):|data:(?:image|font|application)\/|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

// What a fragment's ids and names begin with; no id of the page itself does.
export const BOOK_ID_PREFIX = 'in-book-';
// Taken from a fragment besides what a book document loses.
const FRAGMENT_FORBIDDEN_TAGS = ['base', 'meta', 'link', 'style', 'title'];

const LINK_ELEMENTS = new Set(['a', 'area']);
const IMAGE_ELEMENTS = new Set(['img', 'image', 'feimage', 'source']);
const LOADING_ATTRIBUTES = new Set(['src', 'poster', 'background', 'data', 'lowsrc', 'dynsrc']);
// A book's ids are its link targets and its style sheets' selectors, so they stay, but for the
// names by which an element would take the place of something the program calls on the frame:
// an image's name shadows the document's own members, and any id shadows the window's event and
// object members. (DOMPurify's own rule would take ids such as "title" and "links" away.)
const SHADOWING_IDS = new Set(['addEventListener', 'removeEventListener', 'dispatchEvent', ...Object.getOwnPropertyNames(Object.prototype)]);

// The most attributes an element keeps: book markup gives an element a handful; a hostile one gives
// tens of thousands, each of which the parser and the sanitiser would weigh. The rest are left out of
// the text before it is parsed (see boundMarkup), and any the parser still makes are taken away unread.
export { MAX_ATTRIBUTES_PER_ELEMENT };

// Animations that could write into a link or a handler.
const ANIMATION_ELEMENTS = new Set(['animate', 'animatecolor', 'animatemotion', 'animatetransform', 'set']);

function localNameOf(node) {
  return String(node.localName ?? node.nodeName ?? '').toLowerCase();
}

const withoutPrefix = (name) => String(name).toLowerCase().replace(/^.*:/, '');

// `mayLoad(address, { image })`: whether an element may load from the address.
function isAllowedAddress(element, attributeName, value, mayLoad) {
  const elementName = localNameOf(element);
  const name = String(attributeName).toLowerCase();
  const image = IMAGE_ELEMENTS.has(elementName) || name === 'poster' || name === 'background';
  if (name === 'srcset') return srcsetAddresses(value).every((address) => mayLoad(address, { image }));
  if (name === 'href' || name === 'xlink:href') {
    if (elementName === 'use') return String(value).trim().startsWith('#');
    return LINK_ELEMENTS.has(elementName) ? isLinkAddress(value) : mayLoad(value, { image });
  }
  return mayLoad(value, { image });
}

// An address attribute's value with every address `resolve(address, { image })` gives a new one for
// replaced by it (each candidate of a srcset).
function rewrittenAddresses(element, attributeName, value, resolve) {
  const image = IMAGE_ELEMENTS.has(localNameOf(element)) || attributeName === 'poster' || attributeName === 'background';
  if (attributeName !== 'srcset') return resolve(value, { image }) ?? value;
  return srcsetAddresses(value).reduce((text, address) => {
    const instead = resolve(address, { image: true });
    return instead ? text.replace(address, instead) : text;
  }, value);
}

// A fragment's sources: the book's own relative addresses, and inline images.
const mayLoadInPage = (address, { image }) => (image ? isInlineSource(address) : isBookAddress(address));

// A <link> stays only as one of the book's own style sheets.
function isOwnStyleSheet(element) {
  const rel = String(element.getAttribute('rel') ?? '').toLowerCase().split(/\s+/).filter(Boolean);
  const href = element.getAttribute('href');
  return rel.includes('stylesheet') && rel.every((word) => word === 'stylesheet' || word === 'alternate')
    && href !== null && href.trim() !== '' && isLoadAddress(href);
}

function targetsLinkOrHandler(element) {
  const target = withoutPrefix(element.getAttribute('attributeName') ?? '');
  return target === 'href' || target.startsWith('on') || target === 'style';
}

// Moves a node's children out after it, where the walk will still visit them.
function unwrap(node) {
  const parent = node.parentNode;
  if (!parent) return;
  while (node.lastChild) parent.insertBefore(node.lastChild, node.nextSibling);
}

// `inPage`: the hooks of the fragment sanitiser (see the head of this file). `rewrite()` answers the
// function that gives the document being cleaned its resources' own addresses (see `document`), or
// null.
function installHooks(purifier, { inPage = false, rewrite = () => null } = {}) {
  const mayLoad = inPage ? mayLoadInPage : isLoadAddress;
  const cssAddress = inPage ? isInlineSource : isStyleAddress;
  const cleanCss = (css) => {
    const resolve = rewrite();
    return cleanBookCss(css, cssAddress, resolve && ((address) => resolve(address, { image: true })));
  };
  purifier.addHook('uponSanitizeElement', (node) => {
    if (node.nodeType !== 1) return;
    const name = localNameOf(node);
    if (UNWRAPPED_TAGS.has(name)) unwrap(node);
    else if (name === 'link' && !isOwnStyleSheet(node)) node.remove();
    else if (name === 'meta' && node.hasAttribute('http-equiv')) node.remove();
    else if (ANIMATION_ELEMENTS.has(name) && targetsLinkOrHandler(node)) node.remove();
  });
  purifier.addHook('beforeSanitizeAttributes', (node) => {
    const { attributes } = node;
    if (!attributes || attributes.length <= MAX_ATTRIBUTES_PER_ELEMENT) return;
    for (let index = attributes.length - 1; index >= MAX_ATTRIBUTES_PER_ELEMENT; index -= 1) node.removeAttributeNode(attributes[index]);
  });
  purifier.addHook('uponSanitizeAttribute', (node, event) => {
    const name = event.attrName;
    if ((name === 'id' || name === 'name') && inPage) {
      // Prefixed once: markup cleaned before is cleaned again as it is shown.
      if (!event.attrValue.startsWith(BOOK_ID_PREFIX)) event.attrValue = `${BOOK_ID_PREFIX}${event.attrValue}`;
    } else if (name === 'id' || name === 'name') {
      if (SHADOWING_IDS.has(event.attrValue) || (name === 'name' && localNameOf(node) === 'img')) event.keepAttr = false;
    } else if (LOADING_ATTRIBUTES.has(name) || name === 'href' || name === 'xlink:href' || name === 'srcset') {
      if (!isAllowedAddress(node, name, event.attrValue, mayLoad)) event.keepAttr = false;
      else if (rewrite() && !LINK_ELEMENTS.has(localNameOf(node)) && !(localNameOf(node) === 'use')) {
        event.attrValue = rewrittenAddresses(node, name, event.attrValue, rewrite());
      }
      // A drawing's reference to its own parts follows their prefixed ids.
      else if (inPage && localNameOf(node) === 'use' && !event.attrValue.trim().startsWith(`#${BOOK_ID_PREFIX}`)) {
        event.attrValue = `#${BOOK_ID_PREFIX}${event.attrValue.trim().slice(1)}`;
      }
    } else if (name === 'style' || (node.namespaceURI !== XHTML_NS && event.attrValue.includes('('))) {
      // SVG and MathML presentation attributes are CSS values too.
      event.attrValue = cleanCss(event.attrValue);
    }
  });
  purifier.addHook('afterSanitizeElements', (node) => {
    // The text of a style element that stays: its CSS, cleaned of outside addresses.
    if (node.nodeType === 1 && localNameOf(node) === 'style' && node.parentNode
      && Array.from(node.childNodes).every((child) => child.nodeType === 3 || child.nodeType === 4)) {
      const css = node.textContent;
      const cleaned = cleanCss(css);
      if (cleaned !== css) node.textContent = cleaned;
    }
  });
}

function configuration(parserType) {
  const xhtml = parserType === BOOK_PARSER_TYPES.xhtml;
  return {
    WHOLE_DOCUMENT: true,
    PARSER_MEDIA_TYPE: parserType,
    // SVG's <use> only within its own document (see isAllowedAddress). An XML parser keeps
    // character data as character data, which is text.
    ADD_TAGS: ['link', 'meta', 'use', ...(xhtml ? ['#cdata-section'] : [])],
    ADD_ATTR: BOOK_ATTRIBUTES,
    // Script by other names, whose text is no book's words; and MathML annotations (a formula's
    // TeX source, say), which a reader never shows: DOMPurify takes their <semantics> away and
    // keeps the formula.
    ADD_FORBID_CONTENTS: ['handler', 'listener', 'annotation'],
    FORBID_TAGS: FORBIDDEN_TAGS,
    FORBID_ATTR: FORBIDDEN_ATTRIBUTES,
    ALLOWED_URI_REGEXP: PERMITTED_ADDRESS,
    // See SHADOWING_IDS.
    SANITIZE_DOM: false,
  };
}

function fragmentConfiguration() {
  const base = configuration(BOOK_PARSER_TYPES.html);
  return {
    ...base,
    WHOLE_DOCUMENT: false,
    RETURN_DOM_FRAGMENT: true,
    // The page's own markup calls its features through data- attributes (data-click and the like).
    ALLOW_DATA_ATTR: false,
    ADD_TAGS: ['use'],
    FORBID_TAGS: [...base.FORBID_TAGS, ...FRAGMENT_FORBIDDEN_TAGS],
  };
}

function addPolicy(doc) {
  const root = doc.documentElement;
  let head = Array.from(root.children).find((child) => localNameOf(child) === 'head');
  if (!head) {
    head = doc.createElementNS(XHTML_NS, 'head');
    root.insertBefore(head, root.firstChild);
  }
  const policy = doc.createElementNS(XHTML_NS, 'meta');
  policy.setAttribute('http-equiv', 'Content-Security-Policy');
  policy.setAttribute('content', BOOK_DOCUMENT_POLICY);
  head.insertBefore(policy, head.firstChild);
}

// `createDOMPurify` is DOMPurify's factory; the sanitiser makes an instance of its own in `window`.
export function createBookSanitizer(createDOMPurify, window) {
  const purifier = createDOMPurify(window);
  if (!purifier.isSupported) throw new Error('the markup sanitiser needs a DOM to work on');
  // The rewriting of the document being cleaned (cleaning is synchronous: one at a time).
  let rewriting = null;
  installHooks(purifier, { rewrite: () => rewriting });
  const pagePurifier = createDOMPurify(window);
  installHooks(pagePurifier, { inPage: true });
  const { DOMParser, XMLSerializer } = window;

  function cleanHtml(markup, dress) {
    const root = purifier.sanitize(boundMarkup(markup).markup, { ...configuration(BOOK_PARSER_TYPES.html), RETURN_DOM: true });
    addPolicy(root.ownerDocument);
    dress?.(root.ownerDocument);
    return `<!DOCTYPE html>\n${root.outerHTML}`;
  }

  function cleanXhtml(markup, dress) {
    const doc = new DOMParser().parseFromString(boundMarkup(markup).markup, BOOK_PARSER_TYPES.xhtml);
    const root = doc.documentElement;
    if (!root || root.namespaceURI !== XHTML_NS || localNameOf(root) !== 'html' || doc.getElementsByTagName('parsererror').length) {
      throw new Error('the book document is not a well-formed XHTML document');
    }
    // Only the root goes to the frame: no doctype (with entities of its own), no style sheet
    // instructions, no comments around it.
    for (const node of Array.from(doc.childNodes)) if (node !== root) doc.removeChild(node);
    purifier.sanitize(root, { ...configuration(BOOK_PARSER_TYPES.xhtml), IN_PLACE: true });
    addPolicy(doc);
    dress?.(doc);
    return new XMLSerializer().serializeToString(doc);
  }

  return {
    // The cleaned text of a whole book document, for a frame that parses it as `parserType`.
    // `dress(doc)`, when given, adds the program's own markup to the cleaned document (which has a
    // head) before it is written out: nothing it adds is cleaned.
    // `resolve(address, { image })`, when given, answers the address a book address of the
    // document's that loads something (an image, a style sheet, a font, a medium; not a link) is to
    // have instead, or null to leave it as it is.
    document(markup, parserType, dress = null, resolve = null) {
      if (parserType !== BOOK_PARSER_TYPES.html && parserType !== BOOK_PARSER_TYPES.xhtml) {
        throw new Error(`no book documents are parsed as ${parserType}`);
      }
      rewriting = resolve;
      try {
        return parserType === BOOK_PARSER_TYPES.html ? cleanHtml(markup, dress) : cleanXhtml(markup, dress);
      } finally {
        rewriting = null;
      }
    },
    // Book markup cleaned for the program's own page: a document fragment of `window`'s kind, to be
    // inserted as it is (never serialised and parsed again on the way in).
    fragment(markup) {
      return pagePurifier.sanitize(boundMarkup(markup).markup, fragmentConfiguration());
    },
  };
}
