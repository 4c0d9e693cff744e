import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { decideKey } from '../../lib/chrome/key-decision.js';

const ALL_INSTALLED = () => true;

// A press with the reader's focus on the page, a book open and nothing else open, unless told.
function decide(press, situation = {}) {
  const answer = decideKey(
    { ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...press },
    { focus: 'other', paletteOpen: false, menuOpen: false, dialogOpen: false, readingMode: false, bookOpen: true, installed: ALL_INSTALLED, ...situation },
  );
  return { names: answer.actions.map(({ name, args }) => [name, ...args].join(' ')), prevent: answer.preventDefault };
}

describe('the page key table', () => {
  const cases = [
    ['Ctrl+K opens the palette', { key: 'k', ctrlKey: true }, {}, ['openPalette'], true],
    ['Cmd+K opens the palette', { key: 'k', metaKey: true }, {}, ['openPalette'], true],
    ['Alt+K opens the palette, even while typing', { key: 'K', altKey: true }, { focus: 'text' }, ['openPalette'], true],
    ['a plain k is typing', { key: 'k' }, {}, [], false],
    ['Escape closes the palette before leaving reading mode', { key: 'Escape' }, { paletteOpen: true, readingMode: true }, ['closePalette'], false],
    ['Escape closes the open menu before leaving reading mode', { key: 'Escape' }, { menuOpen: true, readingMode: true }, ['closeMenu'], false],
    ['Escape leaves reading mode', { key: 'Escape' }, { readingMode: true }, ['toggleReadingMode'], false],
    ['Escape with nothing open does nothing', { key: 'Escape' }, {}, [], false],
    ['Escape disarms an armed tool', { key: 'Escape' }, { armed: true }, ['disarmAnnotationTools announce'], false],
    ['Escape leaves reading mode before disarming', { key: 'Escape' }, { readingMode: true, armed: true }, ['toggleReadingMode'], false],
    ['Escape closes the menu before disarming', { key: 'Escape' }, { menuOpen: true, armed: true }, ['closeMenu'], false],
    ['ArrowRight turns forward, keeping the default', { key: 'ArrowRight' }, {}, ['nextPage'], false],
    ['ArrowDown turns forward', { key: 'ArrowDown' }, {}, ['nextPage'], false],
    ['ArrowLeft turns back', { key: 'ArrowLeft' }, {}, ['prevPage'], false],
    ['ArrowUp turns back', { key: 'ArrowUp' }, {}, ['prevPage'], false],
    ['Ctrl+ArrowRight still turns forward', { key: 'ArrowRight', ctrlKey: true }, {}, ['nextPage'], false],
    ['arrows in a text field move the caret only', { key: 'ArrowRight' }, { focus: 'text' }, [], false],
    ['arrows in editable content move the caret only', { key: 'ArrowLeft' }, { focus: 'editable' }, [], false],
    ['arrows on a range slider move the slider only', { key: 'ArrowRight' }, { focus: 'slider' }, [], false],
    ['arrows in a select change the choice only', { key: 'ArrowDown' }, { focus: 'select' }, [], false],
    ['arrows under an open dialog do not turn', { key: 'ArrowRight' }, { dialogOpen: true }, [], false],
    ['arrows under the open palette do not turn', { key: 'ArrowDown' }, { paletteOpen: true }, [], false],
    ['arrows in the open menu do not turn', { key: 'ArrowDown' }, { menuOpen: true }, [], false],
    ['Ctrl+= zooms in', { key: '=', ctrlKey: true }, {}, ['zoomIn'], true],
    ['Cmd++ zooms in', { key: '+', metaKey: true }, {}, ['zoomIn'], true],
    ['Ctrl+- zooms out', { key: '-', ctrlKey: true }, {}, ['zoomOut'], true],
    ['Ctrl+_ zooms out', { key: '_', ctrlKey: true }, {}, ['zoomOut'], true],
    ['Ctrl+F opens the search', { key: 'f', ctrlKey: true }, {}, ['openSearch'], true],
    ['Ctrl+Shift+F does nothing', { key: 'F', ctrlKey: true, shiftKey: true }, {}, [], false],
    ['Ctrl+F without the search installed does nothing', { key: 'f', ctrlKey: true }, { installed: (name) => name !== 'openSearch' }, [], false],
    ['Ctrl+P prints', { key: 'p', ctrlKey: true }, {}, ['printBook'], true],
    ['Ctrl+P with no book still suppresses the system dialog and prints', { key: 'P', ctrlKey: true }, { bookOpen: false }, ['printBook'], true],
    ['Ctrl+B bookmarks', { key: 'b', ctrlKey: true }, {}, ['addBookmark'], true],
    ['Ctrl+B with no book does nothing', { key: 'b', ctrlKey: true }, { bookOpen: false }, [], true],
    ['Ctrl+B in a text field is typing', { key: 'b', ctrlKey: true }, { focus: 'text' }, [], false],
    ['Ctrl+B in editable content is typing', { key: 'B', metaKey: true }, { focus: 'editable' }, [], false],
    ['Ctrl+Shift+B is not a bookmark', { key: 'B', ctrlKey: true, shiftKey: true }, {}, [], false],
    ['Ctrl+Shift+H highlights in yellow', { key: 'H', ctrlKey: true, shiftKey: true }, {}, ['highlight yellow'], true],
    ['Ctrl+H without Shift does nothing', { key: 'h', ctrlKey: true }, {}, [], false],
    ['Ctrl+Shift+N adds a note', { key: 'N', metaKey: true, shiftKey: true }, {}, ['addNote'], true],
    ['Ctrl+Shift+N in a note field is typing', { key: 'N', ctrlKey: true, shiftKey: true }, { focus: 'text' }, [], false],
    ['Ctrl+F in a text field still opens the search', { key: 'f', ctrlKey: true }, { focus: 'text' }, ['openSearch'], true],
  ];
  for (const [name, press, situation, names, prevent] of cases) {
    it(name, () => assert.deepEqual(decide(press, situation), { names, prevent }));
  }
});
