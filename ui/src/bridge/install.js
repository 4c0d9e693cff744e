// Defines the bridge before the libraries initialise, so that the application script can wait for the
// stored settings instead of racing MuPDF's ten-megabyte module.
import { requestAddress, routesThroughHost } from '../../lib/library/fetch-route.js';
import { installEngineLoader } from './engine-wasm.js';
import { makeNative } from './native.js';
import { installSettingsMirror } from './settings.js';

export const ipc = window.__SHELL_IPC__;

if (ipc) {
  installEngineLoader(ipc);
  const pageFetch = window.fetch.bind(window);
  const native = makeNative(ipc);
  window.fetch = (input, init) => (routesThroughHost(requestAddress(input)) ? native.fetch(input, init) : pageFetch(input, init));
  window.OrvelNative = native;
  native.preloadSettings = installSettingsMirror(native);
}
