// The palette's list of commands for the page as it is now: the command table with its operations
// bound to the installed globals. Callers always ask through window.getPaletteCommands, so that the
// sections that extend the list (the library search) are included.

import { paletteCommands } from '../../lib/chrome/palette-commands.js';
import { callFeature, hasFeature } from './features.js';
import { state } from './state-record.js';

const DEFAULT_LABELS = { yellow: 'Key idea', teal: 'Evidence', rose: 'Question', blue: 'Vocab' };

function highlightLabels() {
  try {
    return { ...DEFAULT_LABELS, ...(hasFeature('getHlLabels') ? window.getHlLabels() : {}) };
  } catch {
    return DEFAULT_LABELS;
  }
}

// The page elements that some commands hand over with their value.
function pageArgument(arg) {
  if (!arg || typeof arg !== 'object') return arg;
  if ('swatch' in arg) return document.querySelectorAll('.theme-opt')[arg.swatch] ?? null;
  if ('fontOption' in arg) return document.querySelectorAll('.font-opt')[arg.fontOption] ?? null;
  if ('panelTab' in arg) return document.querySelectorAll('.panel-tabs .ptab')[arg.panelTab] ?? null;
  if ('built' in arg) return callFeature(arg.built, ...arg.args);
  return arg;
}

function bound(action) {
  if (action.named) return action.named;
  return () => callFeature(action.call, ...action.args.map(pageArgument));
}

export function getPaletteCommands() {
  const book = {
    fileName: state.fileName,
    fullText: state.fullText,
    fileType: state.fileType,
    libId: state._libId,
    highlightCount: state.highlights.length,
  };
  return paletteCommands({ book, labels: highlightLabels(), installed: hasFeature })
    .map((command) => ({ ...command, action: bound(command.action) }));
}

Object.assign(window, { getPaletteCommands });
