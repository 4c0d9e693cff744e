// A long list drawn as it is looked at: the first rows at once, the next ones whenever the end of
// what is drawn comes into view, so that a list of many thousand rows (a restored backup's bookmarks
// or notes) never holds the page while it is built.

export const ROWS_AT_ONCE = 40;

// list element → { more, done } of the list drawn in it last.
const drawings = new WeakMap();

// Replaces the list's children with the rows of `records` (rowOf(record) builds one), drawn
// ROWS_AT_ONCE at a time as the list's end is scrolled into view.
export function drawLazily(list, records, rowOf) {
  drawings.get(list)?.stop();
  const end = document.createElement('div');
  end.className = 'lazy-list-end';
  end.setAttribute('aria-hidden', 'true');
  let drawn = 0;
  const drawing = { done: false };
  const observer = new IntersectionObserver((entries) => {
    if (entries.some((entry) => entry.isIntersecting)) drawing.more();
  });
  drawing.stop = () => {
    drawing.done = true;
    observer.disconnect();
    end.remove();
  };
  drawing.more = () => {
    if (drawing.done) return;
    const rows = records.slice(drawn, drawn + ROWS_AT_ONCE).map(rowOf);
    drawn += rows.length;
    end.before(...rows);
    if (drawn >= records.length) {
      drawing.stop();
      return;
    }
    // Observed again, so that an end still in view after these rows is told at once.
    observer.unobserve(end);
    observer.observe(end);
  };
  list.replaceChildren(end);
  drawings.set(list, drawing);
  drawing.more();
}

// The drawn row that `matches`, drawing further rows of the list until it is there (null when the
// list holds none).
export function revealRow(list, matches) {
  const drawing = drawings.get(list);
  const rows = list.children;
  let index = 0;
  for (;;) {
    for (; index < rows.length; index += 1) if (matches(rows[index])) return rows[index];
    if (!drawing || drawing.done) return null;
    drawing.more();
    // The end marker, looked at last, now stands after the rows just drawn.
    index -= 1;
  }
}
