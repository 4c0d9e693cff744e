// The storage check over every library record: each is stored (its bytes with the host),
// location-only, or marked stored without bytes (broken); a line per record and a summary.

const MIB = 1_048_576;
const TITLE_LENGTH = 30;

export function storageState(record) {
  if (record.needsReopen) return 'locate';
  return record._diskStored ? 'stored' : 'corrupt';
}

function shortTitle(record) {
  return String(record.title || record.name || 'Unknown').slice(0, TITLE_LENGTH);
}

function line(record, kind) {
  const title = shortTitle(record);
  if (kind === 'stored') return `\u2705 STORED  ${title} (${((Number(record.size) || 0) / MIB).toFixed(1)}MB)`;
  if (kind === 'corrupt') return `\u26a0\ufe0f CORRUPT  ${title} \u2014 marked stored but data missing`;
  return `\ud83d\udcc2 LOCATE  ${title} \u2014 needs file selection`;
}

export function diagnoseLibrary(records) {
  const counts = { stored: 0, locate: 0, corrupt: 0 };
  const lines = [];
  const broken = [];
  for (const record of records) {
    const kind = storageState(record);
    counts[kind] += 1;
    lines.push(line(record, kind));
    if (kind === 'corrupt') broken.push(record);
  }
  let summary = `Library: ${String(records.length)} books \u2014 ${String(counts.stored)} stored in browser, ${String(counts.locate)} location-only`;
  if (broken.length) summary += `, ${String(broken.length)} corrupt`;
  return { lines, summary, broken };
}

export function fixQuestion(count) {
  return `${String(count)} book(s) are marked as "stored" but have no data. Reset them to location-mode?`;
}
