// What came in from a backup or a bundle and did not reach the disk. A list whose write failed keeps
// none of the records that came in: they are taken out of memory again (by identity, so that a change
// made meanwhile stays), since a list too large to store would make every later save of it fail too;
// the file they came from still holds them.

// The first sentence of a save failure's text, without what it says of the reader's own changes.
const failureHead = (text) => String(text).split(' — ')[0];

// lists: { highlights, bookmarks } as in memory; added: list name → the records that came in;
// outcome: the answer of persist (list name → null when on disk, else the failure's text).
// Answers { lists } (those to keep in memory; only the changed ones) and `unsaved`: for each list
// whose write failed, { list, count, reason }.
export function withoutUnsaved(lists, added, outcome) {
  const kept = {};
  const unsaved = [];
  for (const [list, records] of Object.entries(added)) {
    const failure = outcome?.[list];
    if (!failure || records.length === 0) continue;
    const incoming = new Set(records);
    kept[list] = lists[list].filter((record) => !incoming.has(record));
    unsaved.push({ list, count: records.length, reason: failureHead(failure) });
  }
  return { lists: kept, unsaved };
}

export const unsavedText = ({ list, count, reason }, from) => `${reason}, so the ${count.toLocaleString('en-US')} ${list} of the ${from} were not added`;
