// A book shown as one page is built from pieces of markup, each cleaned and inserted in a slice of
// its own, so that no slice holds the page: `{ shell, parts }`, where `parts` go one after another
// into the innermost last element that the markup `shell` makes, or into the page itself where
// `shell` is null.

// The markup of a part: about this many characters, at most some hundred elements, which the page
// cleans and inserts in a few milliseconds.
export const PART_CHARS = 4_096;

// Groups markup into parts of about PART_CHARS, as the markup comes.
export function* inParts(markups) {
  let run = '';
  for (const markup of markups) {
    run += markup;
    if (run.length >= PART_CHARS) {
      yield run;
      run = '';
    }
  }
  if (run) yield run;
}

const escapedText = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
const markupOf = (node) => {
  if (node.nodeType === 1) return node.outerHTML;
  return node.nodeType === 3 ? escapedText(node.data) : '';
};

function* markupsOf(nodes) {
  for (const node of nodes) yield markupOf(node);
}

// An element of more children than this is written out a part at a time.
const SHELL_CHILDREN = 64;

// The pieces of a parsed document's body, each made as it is taken (so that the body is written out
// a slice at a time): its children in parts, but for one that holds more than SHELL_CHILDREN
// children (not a table), which is a piece of its own, with its start and end tags as the shell and its children
// in parts.
export function* bodyPieces(body) {
  let run = '';
  for (const child of Array.from(body?.childNodes ?? [])) {
    // A table's rows mean nothing outside it.
    if (child.nodeType === 1 && child.childNodes.length > SHELL_CHILDREN && child.localName !== 'table') {
      if (run) yield { shell: null, parts: [run] };
      run = '';
      yield { shell: child.cloneNode(false).outerHTML, parts: inParts(markupsOf(Array.from(child.childNodes))) };
    } else {
      run += markupOf(child);
      if (run.length >= PART_CHARS) {
        yield { shell: null, parts: [run] };
        run = '';
      }
    }
  }
  if (run) yield { shell: null, parts: [run] };
}
