// The page's chrome for messages: the one toast, the loading overlay and the confirm dialog.

import { createToast } from '../../lib/chrome/toast-timer.js';
import { dialogButton, openOverlay } from './dialog-parts.js';

function toastElement() {
  let toast = document.getElementById('notif');
  if (!toast) {
    toast = document.createElement('div');
    toast.id = 'notif';
    toast.setAttribute('role', 'status');
    toast.setAttribute('aria-live', 'polite');
    // Read out whole at each change, not only the part that differs from the last message.
    toast.setAttribute('aria-atomic', 'true');
    document.body.append(toast);
  }
  return toast;
}

const showToast = createToast({
  show(message) {
    const toast = toastElement();
    const text = message === null || message === undefined ? '' : String(message);
    toast.textContent = text;
    // The whole text on hover, should it ever run past the toast's lines.
    toast.title = text;
    toast.classList.add('show');
  },
  hide() {
    document.getElementById('notif')?.classList.remove('show');
  },
});

// Shows the message as plain text; a new message replaces the shown one. Answers the message's
// number, for withdrawToast.
export function notify(message) {
  return showToast(message);
}

// Takes the message `number` down, when it is still the one shown.
export function withdrawToast(number) {
  showToast.withdraw(number);
}

export function setLoadMsg(message, percent) {
  const text = document.getElementById('loading-msg');
  if (text) text.textContent = message === null || message === undefined ? '' : String(message);
  const bar = document.getElementById('loading-bar');
  const value = Number(percent);
  if (bar) bar.style.width = `${Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0}%`;
}

export function showLoading(message, percent) {
  document.getElementById('loading')?.classList.add('active');
  setLoadMsg(message, percent);
}

export function hideLoading() {
  document.getElementById('loading')?.classList.remove('active');
}

// Asks the user to confirm. Only one confirm dialog exists: a new one replaces the shown one, whose
// callback then never runs. Nothing is called on cancel.
export function showConfirm(message, onConfirm, { confirmLabel = 'Confirm', cancelLabel = 'Cancel', destructive = false } = {}) {
  const { overlay, box, close } = openOverlay('confirm-dialog', { overlayClass: 'confirm-dialog', boxClass: 'confirm-box', role: 'alertdialog' });
  const text = document.createElement('p');
  text.className = 'confirm-message';
  text.id = 'confirm-dialog-message';
  text.textContent = message === null || message === undefined ? '' : String(message);
  overlay.setAttribute('aria-describedby', text.id);

  const cancel = dialogButton(cancelLabel, 'modal-btn modal-btn-secondary');
  const confirm = dialogButton(confirmLabel, `modal-btn modal-btn-primary${destructive ? ' destructive' : ''}`);
  const actions = document.createElement('div');
  actions.className = 'confirm-actions';
  actions.append(cancel, confirm);
  box.append(text, actions);

  cancel.addEventListener('click', close);
  confirm.addEventListener('click', () => {
    close();
    onConfirm?.();
  });
  overlay.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    close();
  });

  document.body.append(overlay);
  cancel.focus();
}

Object.assign(window, { notify, showLoading, setLoadMsg, hideLoading, showConfirm });
