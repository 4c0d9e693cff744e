// Dropped files and the file named on the command line become file objects for the global loadFile.
// A file the host will not read for its size still becomes one, of that size and no bytes, so that
// loadFile refuses it in view as it refuses any file too large.
import { fileNameOfPath } from '../../lib/library/file-names.js';
import { bookFile, hostRefusedSize, oversizeBookFile } from '../../lib/reader/book-file.js';

const LOAD_FILE_CHECKS = 101;
const LOAD_FILE_RETRY_MS = 100;

async function readOrSize(native, path) {
  try {
    return bookFile(await native.readFile(path), fileNameOfPath(path));
  } catch (failure) {
    const size = hostRefusedSize(failure);
    if (size === null) throw failure;
    return oversizeBookFile(fileNameOfPath(path), size);
  }
}

export async function fileFromPath(native, path) {
  const file = await readOrSize(native, path);
  Object.defineProperty(file, '_hostPath', { value: path, enumerable: false });
  return file;
}

export function listenForDrops(native) {
  const body = () => document.body;
  const handlers = {
    'drag-enter': () => body()?.classList.add('drag-over'),
    'drag-over': () => body()?.classList.add('drag-over'),
    'drag-leave': () => body()?.classList.remove('drag-over'),
    'drag-drop': async ({ payload }) => {
      body()?.classList.remove('drag-over');
      const path = payload?.paths?.[0];
      if (!path) return;
      try {
        const file = await fileFromPath(native, path);
        if (typeof window.loadFile === 'function') window.loadFile(file);
        else console.warn('window.loadFile not ready');
      } catch (error) {
        console.error('drag-drop load failed:', error);
      }
    },
  };
  Promise.all(Object.entries(handlers).map(([event, handler]) => native.listen(event, handler))).catch((error) =>
    console.error('drag-drop listener failed:', error),
  );
}

export async function openStartupFile(native) {
  let path;
  try {
    path = await native.invoke('take_pending_open_file');
  } catch {
    return;
  }
  if (!path) return;
  let file;
  try {
    file = await fileFromPath(native, path);
  } catch (error) {
    console.error('open-with load failed:', error);
    return;
  }
  for (let check = 0; check < LOAD_FILE_CHECKS; check += 1) {
    if (typeof window.loadFile === 'function') {
      window.loadFile(file);
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, LOAD_FILE_RETRY_MS));
  }
  console.warn('window.loadFile not ready for open-with');
}
