// Pauses that give the page's event loop a turn (repaint, input) and complete after it.

export function yieldNow() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
