// Book markup made safe before it enters the page: whatever in it could run script or take the
// reader somewhere else is removed (script elements, event-handler attributes, addresses with a
// script scheme, embedded frames and objects, refreshes), while the structure, the text and its
// formatting, headings, lists, tables, links, images and style sheets stay.
//
// Works on any DOM tree, an HTML or XHTML document from the page's parser or a parsed EPUB content
// document alike; it only uses childNodes, attributes and removal, so that it runs the same in Node.

// Elements removed whole, with everything inside them. "handler" and "listener" are SVG's and
// XML Events' ways of attaching script; "set" and "animate" can write a script address into a link.
const REMOVED_ELEMENTS = new Set([
  'script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'handler', 'listener',
]);
const ANIMATION_ELEMENTS = new Set(['set', 'animate', 'animatemotion', 'animatetransform', 'discard']);

// Attributes that hold an address the document may load or follow.
const ADDRESS_ATTRIBUTES = new Set([
  'href', 'src', 'action', 'formaction', 'data', 'poster', 'background', 'lowsrc', 'dynsrc', 'cite',
  'longdesc', 'usemap', 'codebase', 'manifest', 'ping',
]);
// Links followed by a click: not even a data: document may open from them.
const FOLLOWED_ATTRIBUTES = new Set(['href', 'action', 'formaction']);

// Browsers ignore control characters and white space inside a scheme ("java\nscript:").
function schemeOf(value) {
  const compact = String(value).replace(/[\u0000-\u0020\u007f-\u00a0\u1680\u2000-\u200f\u2028\u2029\u205f\u3000\ufeff]/g, '').toLowerCase();
  const match = /^([a-z][a-z0-9+.-]*):/.exec(compact);
  return match ? match[1] : '';
}

function isUnsafeAddress(attribute, value) {
  const scheme = schemeOf(value);
  if (scheme === 'javascript' || scheme === 'vbscript' || scheme === 'livescript') return true;
  return scheme === 'data' && FOLLOWED_ATTRIBUTES.has(attribute);
}

function localName(node) {
  return String(node.localName || node.nodeName || '').toLowerCase().replace(/^.*:/, '');
}

function attributeName(attribute) {
  return String(attribute.localName || attribute.name || '').toLowerCase().replace(/^.*:/, '');
}

function isUnsafeAttribute(element, attribute) {
  const name = attributeName(attribute);
  if (name.startsWith('on')) return true;
  if (name === 'srcdoc') return true;
  if (ADDRESS_ATTRIBUTES.has(name)) return isUnsafeAddress(name, attribute.value);
  // An SVG animation that targets a link or an event attribute could write script into it.
  if (name === 'attributename' && ANIMATION_ELEMENTS.has(localName(element))) {
    const target = String(attribute.value).toLowerCase().replace(/^.*:/, '');
    return target === 'href' || target.startsWith('on');
  }
  return false;
}

function isRefresh(element) {
  if (localName(element) !== 'meta') return false;
  for (const attribute of Array.from(element.attributes ?? [])) {
    if (attributeName(attribute) === 'http-equiv' && String(attribute.value).trim().toLowerCase() === 'refresh') return true;
  }
  return false;
}

function cleanAttributes(element) {
  for (const attribute of Array.from(element.attributes ?? [])) {
    if (isUnsafeAttribute(element, attribute)) element.removeAttribute(attribute.name);
  }
  // An animation whose target was taken away would animate the attribute it defaults to.
  if (ANIMATION_ELEMENTS.has(localName(element)) && !Array.from(element.attributes ?? []).some((a) => attributeName(a) === 'attributename')) {
    return false;
  }
  return true;
}

// Cleans the tree under root (a document or an element) in place; answers how many elements and
// attributes it removed.
export function sanitizeBookTree(root) {
  let removed = 0;
  const visit = (node) => {
    for (const child of Array.from(node.childNodes ?? [])) {
      if (child.nodeType === 7) {
        // A processing instruction such as <?xml-stylesheet?> may pull in an XSLT.
        node.removeChild(child);
        removed += 1;
        continue;
      }
      if (child.nodeType !== 1) continue;
      const name = localName(child);
      const before = child.attributes?.length ?? 0;
      if (REMOVED_ELEMENTS.has(name) || isRefresh(child) || !cleanAttributes(child)) {
        node.removeChild(child);
        removed += 1;
        continue;
      }
      removed += before - (child.attributes?.length ?? 0);
      visit(child);
    }
  };
  if (root?.nodeType === 1) {
    const before = root.attributes?.length ?? 0;
    cleanAttributes(root);
    removed += before - (root.attributes?.length ?? 0);
  }
  visit(root);
  return removed;
}
