// Starts fetching and compiling MuPDF's WebAssembly before anything else of the module bundle runs,
// in parallel with the bundle's other modules and the application script (MuPDF's own glue asks
// for it only once its module is evaluated); streaming compilation works on the bytes as they
// arrive.
const WASM_ADDRESS = '/assets/mupdf-wasm.wasm';

const compiledEngine = WebAssembly.compileStreaming(fetch(WASM_ADDRESS, { credentials: 'same-origin' }));
// Handled here so that a failure is not reported as unhandled before the glue falls back.
compiledEngine.catch(() => {});

async function compiledWithoutStreaming(failure) {
  console.warn('compiling MuPDF\'s WebAssembly as it arrived failed, compiling it whole:', failure);
  const response = await fetch(WASM_ADDRESS, { credentials: 'same-origin' });
  return WebAssembly.compile(await response.arrayBuffer());
}

// MuPDF's glue reads this object when the bundle starts it: its instantiateWasm hook takes the
// module compiled here.
globalThis.$libmupdf_wasm_Module = {
  instantiateWasm(imports, receive) {
    compiledEngine
      .catch(compiledWithoutStreaming)
      .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
      .catch((failure) => console.error('MuPDF\'s WebAssembly could not be started:', failure));
    return {};
  },
};
