// The one way the analysis views build and fill their elements: a tag, a class and, when given, a
// text, which enters as a text node and so can never become markup.

export function make(tag, className = '', text = null) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== null && text !== undefined) element.textContent = String(text);
  return element;
}

// A message line of the views: centred and muted.
export function muted(text, className = 'panel-note panel-note-centred') {
  return make('p', className, text);
}

export function setText(id, text) {
  const element = document.getElementById(id);
  if (element) element.textContent = text;
}
