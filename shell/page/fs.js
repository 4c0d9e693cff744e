// The fs namespace of the global API object: reading files and folders by path (absolute, or relative to
// the program's working directory). Nothing here writes.
(() => {
  if (!window.__SHELL__) return;
  const { invoke } = window.__SHELL_IPC__;

  window.__SHELL__.fs = Object.freeze({
    // Answers the bytes as a Uint8Array; refuses folders, devices and files over 256 MiB.
    readFile: (path, options) => invoke('fs.read_file', { path, options }),
    readTextFile: (path, options) => invoke('fs.read_text_file', { path, options }),
    // Answers [{name, isDirectory, isFile, isSymlink}, ...] by name.
    readDir: (path, options) => invoke('fs.read_dir', { path, options }),
    exists: (path, options) => invoke('fs.exists', { path, options }),
  });
})();
