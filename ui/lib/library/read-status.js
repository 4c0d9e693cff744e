// Reading statuses: their order, icons and labels, and the texts of the pill, menu and toasts.

export const READ_STATUSES = Object.freeze(['want', 'reading', 'read']);

export const READ_STATUS_META = Object.freeze({
  want: Object.freeze({ icon: '\ud83d\udccc', label: 'To read' }),
  reading: Object.freeze({ icon: '\ud83d\udcd6', label: 'Reading' }),
  read: Object.freeze({ icon: '\u2713', label: 'Read' }),
});

// One of the statuses, or null for none (also for anything a backup may carry).
export function knownStatus(value) {
  return READ_STATUSES.includes(value) ? value : null;
}

export function pillText(status) {
  const known = knownStatus(status);
  return known ? `${READ_STATUS_META[known].icon} ${READ_STATUS_META[known].label}` : '+ Tag';
}

// The menu's four items, the current one marked.
export function statusMenuItems(current) {
  const active = knownStatus(current);
  return [null, ...READ_STATUSES].map((value) => ({
    value,
    text: value ? `${READ_STATUS_META[value].icon}  ${READ_STATUS_META[value].label}` : '\u25cb  No tag',
    active: value === active,
  }));
}

export function statusToast(value) {
  const known = knownStatus(value);
  return known ? `Tagged: ${READ_STATUS_META[known].label}` : 'Tag removed';
}
