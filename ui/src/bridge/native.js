// OrvelNative: the one object through which the application script and the cloud sync reach the host.
import { makeHostFetch } from './host-fetch.js';

function databaseHandle(ipc, db) {
  return {
    db,
    async execute(query, values = []) {
      const [rowsAffected, lastInsertId] = await ipc.invoke('sql.execute', { db, query, values });
      return { rowsAffected, lastInsertId };
    },
    select: (query, values = []) => ipc.invoke('sql.select', { db, query, values }),
    close: () => ipc.invoke('sql.close', { db }),
    recovery: () => ipc.invoke('sql.recovery', { db }),
  };
}

function storeHandle(ipc, rid) {
  return {
    rid,
    async get(key) {
      const [value, exists] = await ipc.invoke('store.get', { rid, key });
      return exists ? value : undefined;
    },
    set: (key, value) => ipc.invoke('store.set', { rid, key, value }),
    delete: (key) => ipc.invoke('store.delete', { rid, key }),
    save: () => ipc.invoke('store.save', { rid }),
    entries: () => ipc.invoke('store.entries', { rid }),
  };
}

export function makeNative(ipc) {
  return {
    invoke: (command, args) => ipc.invoke(command, args ?? {}),
    openDialog: (options = {}) => ipc.invoke('dialog.open', { options }),
    readFile: (path) => ipc.invoke('fs.read_file', { path }),
    Database: {
      async load(db) {
        return databaseHandle(ipc, await ipc.invoke('sql.load', { db }));
      },
    },
    Store: {
      async load(path, options) {
        return storeHandle(ipc, await ipc.invoke('store.load', { path, options }));
      },
    },
    fetch: makeHostFetch(ipc),
    openUrl: (url) => ipc.invoke('opener.open_url', { url }),
    // Answers the function that ends the subscription.
    async listen(event, handler) {
      return ipc.listen(event, handler);
    },
  };
}
