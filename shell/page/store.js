// The store namespace of the global API object: key-value store files in the application data folder,
// named by a bare file name ("orvel-settings.json") and used through the resource id that load answers.
(() => {
  if (!window.__SHELL__) return;
  const { invoke } = window.__SHELL_IPC__;

  window.__SHELL__.store = Object.freeze({
    // Answers the resource id; loading a name again in the same run answers the same store.
    // options: {defaults: {...}} fills a store whose file does not exist yet and is what reset returns to.
    load: (path, options = {}) => invoke('store.load', { path, options }),
    // Answers the resource id of a store already loaded in this run, or null.
    getStore: (path) => invoke('store.get_store', { path }),
    // Answers [value, exists].
    get: (rid, key) => invoke('store.get', { rid, key }),
    set: (rid, key, value) => invoke('store.set', { rid, key, value }),
    has: (rid, key) => invoke('store.has', { rid, key }),
    // Answers whether the key was there.
    delete: (rid, key) => invoke('store.delete', { rid, key }),
    clear: (rid) => invoke('store.clear', { rid }),
    reset: (rid) => invoke('store.reset', { rid }),
    keys: (rid) => invoke('store.keys', { rid }),
    values: (rid) => invoke('store.values', { rid }),
    // Answers [[key, value], ...] in the store's order.
    entries: (rid) => invoke('store.entries', { rid }),
    length: (rid) => invoke('store.length', { rid }),
    // Writes the whole store to its file, atomically; saves of one store land in the order they were asked.
    save: (rid) => invoke('store.save', { rid }),
    // Replaces the entries by those of the file.
    reload: (rid) => invoke('store.reload', { rid }),
  });
})();
