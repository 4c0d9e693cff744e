// The one way the analysis views build and fill their elements: a tag, a class and, when given, a
// text, which enters as a text node and so can never become markup.
import { textElement } from '../chrome/dialog-parts.js';

export const make = textElement;

// A message line of the views: centred and muted.
export function muted(text, className = 'panel-note panel-note-centred') {
  return make('p', className, text);
}

export function setText(id, text) {
  const element = document.getElementById(id);
  if (element) element.textContent = text;
}
