// The words of the notice shown after the library's database was found damaged at start, from the
// host's report of the recovery: the books read back (rows of the library and stored books attached
// again) and the stored files that could not be given a record.

const count = (value) => (Number.isInteger(value) && value > 0 ? value : 0);
const names = (value) => (Array.isArray(value) ? value.filter((name) => typeof name === 'string') : []);

export function recoveryNotice(report) {
  if (!report || typeof report !== 'object') return null;
  const books = count(report.recoveredRows?.library) + names(report.reattachedBooks).length;
  const keptAs = String(report.keptAs ?? '');
  const booksWord = books === 1 ? '1 book was' : `${String(books)} books were`;
  const message = `The library file was damaged. ${booksWord} recovered; the damaged file was kept as ${keptAs}`;
  const strays = names(report.booksNotInLibrary);
  return {
    message,
    folder: String(report.folder ?? ''),
    booksNotInLibrary: strays,
    booksFolder: String(report.booksFolder ?? ''),
  };
}
