// The rule of the one toast: a new message replaces the shown one at once and restarts the time it
// stays. show and hide draw it; the timer functions can be given for tests. Each message shown
// answers its number, by which it can be taken down early while it is still the one shown (a
// failed load's message, once another book starts loading), never taking a later message with it.

export const TOAST_MS = 2800;

export function createToast({ show, hide, durationMs = TOAST_MS, timers = globalThis }) {
  let hideTimer = null;
  let shown = 0;
  const notify = (message) => {
    show(message);
    if (hideTimer !== null) timers.clearTimeout(hideTimer);
    hideTimer = timers.setTimeout(() => {
      hideTimer = null;
      hide();
    }, durationMs);
    shown += 1;
    return shown;
  };
  notify.withdraw = (number) => {
    if (number !== shown || hideTimer === null) return;
    timers.clearTimeout(hideTimer);
    hideTimer = null;
    hide();
  };
  return notify;
}
