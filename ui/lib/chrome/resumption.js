// The book the resumption card offers at start, and the card's lines.

const RECENT_MS = 60_000;

// The record read most recently past its first page, unless it was opened under a minute ago
// (the reader has only just left it). null for none.
export function resumptionCandidate(records, now) {
  let best = null;
  for (const record of records ?? []) {
    if (!(record?.lastPage > 1) || !(record.totalPages > 0)) continue;
    if (!best || (record.lastOpened ?? 0) > (best.lastOpened ?? 0)) best = record;
  }
  if (!best || !(now - (best.lastOpened ?? 0) >= RECENT_MS)) return null;
  return best;
}

export function resumptionTitle(record) {
  const title = String(record.title || record.name || '');
  return title.length > 32 ? `${title.slice(0, 30)}…` : title;
}

export function resumptionSub(record, ago) {
  const percent = Math.round((record.lastPage / record.totalPages) * 100);
  return `p.${record.lastPage}/${record.totalPages} · ${percent}% · ${ago}`;
}
