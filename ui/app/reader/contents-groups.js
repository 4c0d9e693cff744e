// The contents list's rows go in groups of CONTENTS_GROUP_ROWS that the engine lays out only while
// they are in view: a list of thousands of rows laid out whole held the page for seconds, and again
// at every change of the sidebar's size; a PDF outline of a few hundred rows, shown in the open
// sidebar as its text is read, held it 200-350 ms. A group out of view counts as its rows at the
// height of those first drawn.

export const CONTENTS_GROUP_ROWS = 100;
export const ROW_HEIGHT_GUESS_PX = 28;

function contentsGroup(rows, rowHeight, makeRow) {
  const group = document.createElement('div');
  group.className = 'toc-group';
  group.style.containIntrinsicBlockSize = `auto ${Math.round(rows.length * rowHeight)}px`;
  group.append(...rows.map(makeRow));
  return group;
}

// Appends the rows from `at` on, made by `makeRow(row)`, as one group; answers the row height once
// it is known.
export function appendContentsGroup(list, rows, at, rowHeight, makeRow) {
  const slice = rows.slice(at, at + CONTENTS_GROUP_ROWS);
  const group = contentsGroup(slice, rowHeight, makeRow);
  list.append(group);
  if (at > 0) return rowHeight;
  const drawn = group.offsetHeight / slice.length;
  return drawn > 0 ? drawn : rowHeight;
}

// Appends every row, group by group.
export function appendContentsGroups(list, rows, makeRow) {
  let rowHeight = ROW_HEIGHT_GUESS_PX;
  for (let at = 0; at < rows.length; at += CONTENTS_GROUP_ROWS) rowHeight = appendContentsGroup(list, rows, at, rowHeight, makeRow);
}
