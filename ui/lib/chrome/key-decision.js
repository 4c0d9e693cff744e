// What a key press on the page does, decided from the press and the page's situation alone, so that
// the whole table of keys can be checked without a page. The page's key handler gathers the
// situation, asks here, and carries out the answer.
//
// press: { key, ctrlKey, metaKey, altKey, shiftKey }
// situation: {
//   focus: 'text' | 'editable' | 'slider' | 'select' | 'other'  (the kind of the focused element),
//   paletteOpen, menuOpen, dialogOpen, readingMode, bookOpen: booleans,
//   armed: whether a highlight colour or note mode waits for a selection,
//   rightToLeft: whether the open book's pages progress from right to left (its left arrow turns
//     forward, its right arrow back),
//   installed(name): whether the named operation is there,
// }
// Answers { actions: [{ name, args }], preventDefault }.

const TYPING_FOCUS = new Set(['text', 'editable']);
// Where the arrow keys belong to the focused control (the caret, a slider's value, a list's choice).
const ARROW_FOCUS = new Set(['text', 'editable', 'slider', 'select']);

const NEXT_KEYS = new Set(['ArrowRight', 'ArrowDown']);
const PREVIOUS_KEYS = new Set(['ArrowLeft', 'ArrowUp']);
const MIRRORED_KEYS = { ArrowLeft: 'ArrowRight', ArrowRight: 'ArrowLeft' };

function answer(actions, preventDefault) {
  return { actions, preventDefault };
}

function act(name, ...args) {
  return { name, args };
}

// The page turns only when the reader, not a field, a dialog or the menu, has the keys.
function pageKeysFree(situation) {
  return !ARROW_FOCUS.has(situation.focus) && !situation.paletteOpen && !situation.dialogOpen && !situation.menuOpen;
}

function commandKey(press, situation) {
  const { key, shiftKey } = press;
  if (key === '+' || key === '=') return act('zoomIn');
  if (key === '-' || key === '_') return act('zoomOut');
  if (key === 'f' && situation.installed('openSearch')) return act('openSearch');
  if (TYPING_FOCUS.has(situation.focus)) return null;
  if ((key === 'b' || key === 'B') && !shiftKey) return situation.bookOpen ? act('addBookmark') : 'suppress';
  if ((key === 'h' || key === 'H') && shiftKey) return act('highlight', 'yellow');
  if ((key === 'n' || key === 'N') && shiftKey) return act('addNote');
  return null;
}

export function decideKey(press, situation) {
  const { key } = press;
  const command = Boolean(press.ctrlKey || press.metaKey);

  if ((key === 'k' || key === 'K') && (command || press.altKey)) return answer([act('openPalette')], true);

  if (key === 'Escape') {
    if (situation.paletteOpen) return answer([act('closePalette')], false);
    if (situation.menuOpen) return answer([act('closeMenu')], false);
    if (situation.readingMode) return answer([act('toggleReadingMode')], false);
    if (situation.armed) return answer([act('disarmAnnotationTools', 'announce')], false);
    return answer([], false);
  }

  const actions = [];
  if (pageKeysFree(situation)) {
    const turned = situation.rightToLeft ? MIRRORED_KEYS[key] ?? key : key;
    if (NEXT_KEYS.has(turned)) actions.push(act('nextPage'));
    else if (PREVIOUS_KEYS.has(turned)) actions.push(act('prevPage'));
  }
  if (!command) return answer(actions, false);

  // The system's print dialog never opens, even with nothing to print: the reader's own print answers.
  if (key === 'p' || key === 'P') return answer([...actions, act('printBook')], true);

  const chosen = commandKey(press, situation);
  if (chosen === 'suppress') return answer(actions, true);
  if (chosen) return answer([...actions, chosen], true);
  return answer(actions, false);
}
