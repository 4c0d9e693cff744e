// Loads the document libraries' module once, on first use, and keeps its names on the window as well,
// where the page's other code has always found them. Installed before MuPDF initialises, so that a
// book chosen in the first moments can ask for them at once.
const LIBRARIES_ADDRESS = '/assets/document-libraries.js';

let loading = null;

export function loadDocumentLibraries() {
  loading ??= import(LIBRARIES_ADDRESS).then((libraries) => {
    Object.assign(window, libraries);
    return libraries;
  });
  // A failed fetch is tried again by the next caller.
  loading.catch(() => {
    loading = null;
  });
  return loading;
}

Object.assign(window, { loadDocumentLibraries });
