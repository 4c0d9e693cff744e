// Hands MuPDF its WebAssembly module through the host's byte channel. Fetched from the embedded files,
// the 10 MB module crosses in 8 KiB custom-scheme pieces, about half a second at every start; the
// channel passes it whole. Should the channel fail, MuPDF's own streaming fetch is the way.
const ENGINE_WASM = '/assets/mupdf-wasm.wasm';

// The module's bytes, once the engine has started: a worker's own MuPDF compiles its own module from
// them. A compiled module is not shared with a worker: on this engine, wasm code tiered up while a
// second thread runs the same module has crashed the web process.
let engineBytes = null;
export const engineWasmBytes = () => engineBytes;

export function installEngineLoader(ipc) {
  // MuPDF's module factory reads its options from this global when its module initialises.
  globalThis.$libmupdf_wasm_Module = {
    instantiateWasm(imports, receiveInstance) {
      ipc.asset(ENGINE_WASM)
        .then((bytes) => {
          engineBytes = bytes;
          return WebAssembly.instantiate(bytes, imports);
        }, (error) => {
          console.error('engine module through the byte channel failed:', error);
          return WebAssembly.instantiateStreaming(fetch(ENGINE_WASM), imports);
        })
        .then(({ instance, module }) => receiveInstance(instance, module), (error) => console.error('the engine did not start:', error));
      return {};
    },
  };
}
