// The document libraries (MuPDF, epub.js, mammoth) arrive with the module bundle, which the
// application script does not wait for: a book chosen in the first moments waits for its engine.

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
