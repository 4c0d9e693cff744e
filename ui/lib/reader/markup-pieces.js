// A book shown as one page is built from pieces of markup, each cleaned and inserted in a slice of
// its own, so that no slice holds the page: `{ shell, parts, depth }`, where `parts` go one after
// another into the innermost last element that the markup `shell` makes, or where `shell` is null
// into the element the piece stands in. That is the page itself at depth 0 (or no depth), and at
// depth n the element of the last shell given at depth n − 1.

// The markup of a part: about this many characters, at most some hundred elements, which the page
// cleans and inserts in a few milliseconds.
export const PART_CHARS = 4_096;

// Groups markup into parts of about PART_CHARS.
export function inParts(markups) {
  const parts = [];
  let run = '';
  for (const markup of markups) {
    run += markup;
    if (run.length >= PART_CHARS) {
      parts.push(run);
      run = '';
    }
  }
  if (run) parts.push(run);
  return parts;
}

const escapedText = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
const markupOf = (node) => {
  if (node.nodeType === 1) return node.outerHTML;
  return node.nodeType === 3 ? escapedText(node.data) : '';
};

// An element with more elements than this in it is written out a part at a time.
const SHELL_ELEMENTS = 256;

// How many elements each element holds, itself included (a book's tree is at most as deep as the
// HTML parser lets it be: some hundreds).
function elementCounts(root) {
  const counts = new Map();
  const count = (element) => {
    let total = 1;
    for (let child = element.firstElementChild; child; child = child.nextElementSibling) total += count(child);
    counts.set(element, total);
    return total;
  };
  if (root) count(root);
  return counts;
}

// The pieces of the children of `parent`, which stands `depth` shells deep.
function* childPieces(parent, depth, counts) {
  let run = '';
  for (let child = parent.firstChild; child; child = child.nextSibling) {
    // A table's rows mean nothing outside it.
    if (child.nodeType === 1 && counts.get(child) > SHELL_ELEMENTS && child.localName !== 'table') {
      if (run) yield { shell: null, parts: [run], depth };
      run = '';
      yield { shell: child.cloneNode(false).outerHTML, parts: [], depth };
      yield* childPieces(child, depth + 1, counts);
    } else {
      run += markupOf(child);
      if (run.length >= PART_CHARS) {
        yield { shell: null, parts: [run], depth };
        run = '';
      }
    }
  }
  if (run) yield { shell: null, parts: [run], depth };
}

// The pieces of a parsed document's body, each made as it is taken (so that the body is written out
// a slice at a time): its children in parts, but for one that holds more than SHELL_ELEMENTS
// elements (not a table), which is an empty shell whose children are pieces one shell deeper.
export function* bodyPieces(body) {
  if (body) yield* childPieces(body, 0, elementCounts(body));
}

function innermostLast(element) {
  let inner = element;
  while (inner.lastElementChild) inner = inner.lastElementChild;
  return inner;
}

// Puts pieces in place under `root`: place(piece, fragmentOf) inserts the piece's shell, made into
// nodes by fragmentOf(markup), where it stands, and answers the element its parts go into.
export function pieceInserter(root) {
  // The element each depth's pieces go into.
  const within = [root];
  return (({ shell, depth = 0 }, fragmentOf) => {
    within.length = depth + 1;
    if (!shell) return within[depth];
    const made = fragmentOf(shell);
    const element = made.firstElementChild;
    within[depth].append(made);
    within.push(element ? innermostLast(element) : within[depth]);
    return within[depth + 1];
  });
}
