// The editor of the four colour labels. It borrows the export dialog's box: the box's own nodes are
// set aside while the editor is open and put back, the same nodes, when it closes.

import { COLOR_KEYS, HL_COLORS } from '../../lib/annotations/highlight-records.js';
import { LABEL_MAX_LENGTH, labelsFromForm } from '../../lib/annotations/notes-model.js';
import { tryFeature } from '../chrome/features.js';
import { notify } from '../chrome/notifications.js';
import { getHlLabels, initHlLabels, saveHlLabels } from './hl-labels.js';
import { textElement, actionButton } from '../chrome/dialog-parts.js';

// While the editor is open: the box it fills, the box's own nodes, and whether the editor made the
// box (the export dialog had none to lend).
let borrowed = null;

function labelRow(color, index, labels) {
  const row = textElement('div', 'hl-label-row');
  const swatch = textElement('span', 'hl-label-swatch');
  swatch.style.background = HL_COLORS[color].dot;
  const input = textElement('input', 'hl-label-input');
  input.type = 'text';
  input.dataset.key = color;
  input.maxLength = LABEL_MAX_LENGTH;
  input.placeholder = `Color ${index + 1}`;
  // A property, not markup: the label is shown as typed, whatever characters it holds.
  input.value = labels[color] || input.placeholder;
  row.append(swatch, input);
  return row;
}

function editorNodes() {
  const labels = getHlLabels();
  const form = textElement('form', 'hl-label-editor');
  form.id = 'hl-label-form';
  form.append(...COLOR_KEYS.map((color, index) => labelRow(color, index, labels)));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    saveHlLabelForm();
  });
  const actions = textElement('div', 'modal-actions');
  actions.append(
    actionButton('modal-btn modal-btn-secondary', 'Cancel', () => closeHlLabelEditor()),
    actionButton('modal-btn modal-btn-primary', 'Save labels', () => saveHlLabelForm()),
  );
  return [
    textElement('h2', 'modal-title', 'Highlight categories'),
    textElement('p', 'hl-label-intro', 'Name each colour to give your highlights structured meaning.'),
    form,
    actions,
  ];
}

export function openHlLabelEditor() {
  if (borrowed) return;
  const modal = document.getElementById('export-modal');
  if (!modal) return;
  let box = modal.querySelector('.modal-box');
  const madeBox = !box;
  if (madeBox) {
    box = textElement('div', 'modal-box');
    modal.append(box);
  }
  const own = [...box.childNodes];
  borrowed = { modal, box, own, madeBox };
  // Moved out whole, so their listeners and state come back with them.
  for (const node of own) node.remove();
  box.append(...editorNodes());
  modal.classList.add('open');
  box.querySelector('.hl-label-input')?.focus();
}

export function closeHlLabelEditor() {
  if (!borrowed) return;
  const { modal, box, own, madeBox } = borrowed;
  borrowed = null;
  modal.classList.remove('open');
  if (madeBox) box.remove();
  else box.replaceChildren(...own);
}

export function saveHlLabelForm() {
  if (!borrowed) return;
  const typed = {};
  for (const input of borrowed.box.querySelectorAll('.hl-label-input')) typed[input.dataset.key] = input.value;
  saveHlLabels(labelsFromForm(typed));
  initHlLabels();
  closeHlLabelEditor();
  notify('Highlight labels saved');
  tryFeature('renderNotesPanel');
}

Object.assign(window, { openHlLabelEditor, closeHlLabelEditor, saveHlLabelForm });
