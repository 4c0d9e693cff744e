// What the page's small dialogs share: one overlay per id (a new one replaces the one shown, whose
// callbacks then never run), a box inside it that a click beside closes, and plain buttons.

// An element with an optional class and text; the text is set as text, never parsed as markup.
export function textElement(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// A plain button that runs `action` when clicked.
export function actionButton(className, text, action) {
  const made = textElement('button', className, text);
  made.type = 'button';
  made.addEventListener('click', action);
  return made;
}

export function dialogButton(label, className) {
  const element = document.createElement('button');
  element.type = 'button';
  element.className = className;
  element.textContent = label;
  return element;
}

// The caller fills the box and appends the overlay to the body.
export function openOverlay(id, { overlayClass, boxClass, role }) {
  document.getElementById(id)?.remove();
  const overlay = document.createElement('div');
  overlay.id = id;
  overlay.className = overlayClass;
  overlay.setAttribute('role', role);
  overlay.setAttribute('aria-modal', 'true');
  const box = document.createElement('div');
  box.className = boxClass;
  overlay.append(box);
  const close = () => overlay.remove();
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });
  return { overlay, box, close };
}
