// The palette's list for a query: which commands are shown, in which order, under which group
// names, with the query marked in the labels; and the reading of a typed page number.

import { escHtml } from '../library/library-view.js';

const CORE_ROWS = 8;
const TAIL_GROUPS = ['Highlight', 'Share'];
const GO_TO_PAGE = 'Go to page\u2026';

export function normaliseQuery(query) {
  return String(query ?? '').trim().toLowerCase();
}

const contains = (text, q) => String(text ?? '').toLowerCase().includes(q);

// Answers the rows to show; a bare number leads with a synthetic row ({ goToPage: n }).
export function filterPaletteRows(commands, query, totalPages) {
  const q = normaliseQuery(query);
  const candidates = commands.filter((command) => command.show !== false);
  if (!q) {
    const core = candidates.filter((command) => !TAIL_GROUPS.includes(command.group)).slice(0, CORE_ROWS);
    const tails = TAIL_GROUPS.flatMap((group) => candidates.filter((command) => command.group === group));
    return [...core, ...tails];
  }
  if (/^\d+$/.test(q)) {
    const page = {
      group: 'Navigation',
      icon: 'nav',
      label: `Go to page ${q}`,
      sub: totalPages ? `of ${totalPages}` : '',
      shortcut: '',
      goToPage: Number(q),
    };
    return [page, ...candidates.filter((command) => command.label !== GO_TO_PAGE && contains(command.label, q))];
  }
  return candidates.filter((command) => contains(command.label, q) || contains(command.sub, q) || contains(command.group, q));
}

// For each row, whether a group name row goes before it: at each change from the group last named
// for the empty query; with a query only for the "Share" group.
export function groupHeadings(rows, query) {
  const everyGroup = !normaliseQuery(query);
  let named = null;
  return rows.map(({ group }) => {
    if (group === named || !(everyGroup || group === 'Share')) return false;
    named = group;
    return true;
  });
}

// The label as markup, its first case-insensitive occurrence of the query marked. The raw label is
// searched and each piece escaped on its own, so that the query never matches inside an escape.
export function highlightMatch(label, query) {
  const text = String(label ?? '');
  const q = normaliseQuery(query);
  const at = q ? text.toLowerCase().indexOf(q) : -1;
  if (at < 0) return escHtml(text);
  const end = at + q.length;
  return `${escHtml(text.slice(0, at))}<mark class="pal-match">${escHtml(text.slice(at, end))}</mark>${escHtml(text.slice(end))}`;
}

// The page asked for in a typed answer: its leading whole number when above 0 ("7 pages" is 7).
export function pageFromAnswer(answer) {
  const match = /^\s*(\d+)/.exec(String(answer ?? ''));
  const page = match ? Number(match[1]) : 0;
  return page > 0 ? page : null;
}

export function pagePrompt(totalPages) {
  return totalPages ? `Go to page (1\u2013${totalPages}):` : 'Go to page:';
}
