// Gives the page's event loop a turn (repaint, input) and completes after it.
export function yieldNow() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
