// The opener namespace of the global API object: web, mail and telephone addresses open with the
// system's default handler, never inside the web view.
(() => {
  if (!window.__SHELL__) return;
  const { invoke } = window.__SHELL_IPC__;

  window.__SHELL__.opener = Object.freeze({
    // Resolves once the handler has been started; it does not wait for the handler to finish.
    openUrl: (url) => invoke('opener.open_url', { url }),
  });
})();
