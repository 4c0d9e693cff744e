// MuPDF arrives with the module bundle, which the application script does not wait for: a book
// chosen in the first moments waits for its engine. The other document libraries (epub.js, JSZip,
// mammoth, marked) are a module of their own that the bundle loads on first use.

const ENGINE_WAIT_MS = 30_000;
const ENGINE_POLL_MS = 50;

// Answers the engine once `ready()` answers it (truthy); fails after 30 s, naming the engine.
export async function waitForEngine(label, ready) {
  for (let waited = 0; !ready(); waited += ENGINE_POLL_MS) {
    if (waited >= ENGINE_WAIT_MS) throw new Error(`the ${label} engine did not start`);
    await new Promise((resolve) => setTimeout(resolve, ENGINE_POLL_MS));
  }
  return ready();
}

// Answers the document library exported as `name`, loading the libraries' module if it has not been.
export async function documentLibrary(label, name) {
  try {
    const library = (await window.loadDocumentLibraries())[name];
    if (library) return library;
  } catch (failure) {
    console.error('the document libraries did not load:', failure);
  }
  throw new Error(`the ${label} engine did not start`);
}
