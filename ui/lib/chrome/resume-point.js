// Where the reader was, for the page the window loads again after its web process died: the open
// book (its library id, the file's path on this machine, its name and title) and its page. It is kept
// in session storage, which outlives the page's process but not the program and is never written to
// disk, so the path of a file the reader opened stays off the disk as elsewhere.

// Session storage, not a settings key: nothing mirrors it into the host's store.
export const RESUME_POINT_KEY = 'orvel.resume-point';
// The query parameter with which the window loads the page again, and the reasons it names.
export const RESTART_PARAM = 'restarted';
export const RESTART_REASONS = Object.freeze(['crashed', 'memory', 'ended']);

const LIMITS = { fileName: 1024, path: 4096, libId: 255, title: 1000, page: 1_000_000 };

const textWithin = (value, max) => typeof value === 'string' && value.length > 0 && value.length <= max;
const pageOf = (value) => (Number.isInteger(value) && value >= 1 && value <= LIMITS.page ? value : 1);

// The point of the open book, or null while no book is open.
export function resumePointOf({ fileName, libId, path, page, title }) {
  if (!textWithin(fileName, LIMITS.fileName)) return null;
  return {
    fileName,
    libId: textWithin(libId, LIMITS.libId) ? libId : null,
    path: textWithin(path, LIMITS.path) ? path : null,
    page: pageOf(page),
    title: textWithin(title, LIMITS.title) ? title : fileName,
  };
}

// The point stored as text; anything that is not one (missing, unreadable, of another shape) is null.
export function parseResumePoint(text) {
  if (typeof text !== 'string' || text === '') return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  return resumePointOf(value);
}

// The reason the page was loaded again (one of RESTART_REASONS), from its address's query; null for
// a page the window loaded as usual.
export function restartReasonOf(search) {
  const reason = new URLSearchParams(search ?? '').get(RESTART_PARAM);
  return RESTART_REASONS.includes(reason) ? reason : null;
}

// How the book of the point opens again, given its library record (or null):
// "stored"  the library keeps its bytes: open it from the library, at the point's page;
// "path"    its file is read again from the path it was opened from (as the library book, when it is one);
// "library" a library book kept by location only, with no path known: the library asks for its file;
// "none"    its bytes were nowhere but in the page that died (a file the page's own input gave, say).
export function reopenPlan(point, record) {
  if (!point) return 'none';
  if (record?._diskStored) return 'stored';
  if (point.path) return 'path';
  if (record) return 'library';
  return 'none';
}
