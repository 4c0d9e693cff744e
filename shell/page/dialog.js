// The dialog namespace of the global API object: the system's open dialog.
(() => {
  if (!window.__SHELL__) return;
  const { invoke } = window.__SHELL_IPC__;

  window.__SHELL__.dialog = Object.freeze({
    // options: {multiple, directory, filters: [{name, extensions: ['pdf', '.epub']}]}. Answers the chosen
    // path, a list of paths when multiple is set, or null when the user cancels.
    open: (options = {}) => invoke('dialog.open', { options }),
  });
})();
