// The one-line input dialog that naming and note features share: a prompt, a text field and
// Cancel / Save. Only one is open at a time: a new one replaces the open one, whose callback then
// never runs.

import { dialogButton, openOverlay } from './dialog-parts.js';

const DIALOG_ID = 'inline-input-dialog';
const FOCUS_DELAY_MS = 30;


// onConfirm receives the trimmed text, also when it is empty: the caller decides what that means.
// Escape, Cancel or a click beside the box closes the dialog without calling it.
export function showInlineInput(promptText, defaultVal, onConfirm) {
  const { overlay, box, close } = openOverlay(DIALOG_ID, { overlayClass: 'inline-input-overlay', boxClass: 'inline-input-box', role: 'dialog' });
  const prompt = document.createElement('label');
  prompt.className = 'inline-input-prompt';
  prompt.textContent = promptText === null || promptText === undefined ? '' : String(promptText);
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'inline-input-field';
  input.value = defaultVal === null || defaultVal === undefined ? '' : String(defaultVal);
  prompt.append(input);

  const cancel = dialogButton('Cancel', 'modal-btn modal-btn-secondary');
  const save = dialogButton('Save', 'modal-btn modal-btn-primary');
  const actions = document.createElement('div');
  actions.className = 'inline-input-actions';
  actions.append(cancel, save);
  box.append(prompt, actions);

  const confirm = () => {
    const text = input.value.trim();
    close();
    onConfirm?.(text);
  };
  input.addEventListener('focus', () => input.select());
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      confirm();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  });
  save.addEventListener('click', confirm);
  cancel.addEventListener('click', close);

  document.body.append(overlay);
  setTimeout(() => input.focus(), FOCUS_DELAY_MS);
}

Object.assign(window, { showInlineInput });
