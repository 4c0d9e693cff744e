// The one-line input dialog that naming and note features share: a prompt, a text field and
// Cancel / Save. Only one is open at a time: a new one replaces the open one, whose callback then
// never runs.

const DIALOG_ID = 'inline-input-dialog';
const FOCUS_DELAY_MS = 30;

function button(label, className) {
  const element = document.createElement('button');
  element.type = 'button';
  element.className = className;
  element.textContent = label;
  return element;
}

// onConfirm receives the trimmed text, also when it is empty: the caller decides what that means.
// Escape, Cancel or a click beside the box closes the dialog without calling it.
export function showInlineInput(promptText, defaultVal, onConfirm) {
  document.getElementById(DIALOG_ID)?.remove();

  const overlay = document.createElement('div');
  overlay.id = DIALOG_ID;
  overlay.className = 'inline-input-overlay';
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-modal', 'true');

  const box = document.createElement('div');
  box.className = 'inline-input-box';
  const prompt = document.createElement('label');
  prompt.className = 'inline-input-prompt';
  prompt.textContent = promptText === null || promptText === undefined ? '' : String(promptText);
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'inline-input-field';
  input.value = defaultVal === null || defaultVal === undefined ? '' : String(defaultVal);
  prompt.append(input);

  const cancel = button('Cancel', 'modal-btn modal-btn-secondary');
  const save = button('Save', 'modal-btn modal-btn-primary');
  const actions = document.createElement('div');
  actions.className = 'inline-input-actions';
  actions.append(cancel, save);
  box.append(prompt, actions);
  overlay.append(box);

  const close = () => overlay.remove();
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
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });

  document.body.append(overlay);
  setTimeout(() => input.focus(), FOCUS_DELAY_MS);
}

Object.assign(window, { showInlineInput });
