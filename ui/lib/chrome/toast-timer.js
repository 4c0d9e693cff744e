// The rule of the one toast: a new message replaces the shown one at once and restarts the time it
// stays. show and hide draw it; the timer functions can be given for tests.

export const TOAST_MS = 2800;

export function createToast({ show, hide, durationMs = TOAST_MS, timers = globalThis }) {
  let hideTimer = null;
  return function notify(message) {
    show(message);
    if (hideTimer !== null) timers.clearTimeout(hideTimer);
    hideTimer = timers.setTimeout(() => {
      hideTimer = null;
      hide();
    }, durationMs);
  };
}
