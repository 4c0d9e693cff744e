// The sql namespace of the global API object: SQLite databases named by connection text
// ("sqlite:orvel.db"), with `?` placeholders bound in order from `values`.
(() => {
  if (!window.__SHELL__) return;
  const { invoke } = window.__SHELL_IPC__;

  window.__SHELL__.sql = Object.freeze({
    // Answers the connection text; the first load in a run also applies the database's migrations.
    load: (db) => invoke('sql.load', { db }),
    // Answers [rowsAffected, lastInsertId].
    execute: (db, query, values = []) => invoke('sql.execute', { db, query, values }),
    // Answers the rows as objects keyed by column name, in column order.
    select: (db, query, values = []) => invoke('sql.select', { db, query, values }),
    close: (db) => invoke('sql.close', { db }),
    // After a load: what the load did with a damaged file in this run (the name it was kept under and
    // the rows read back from it), or null.
    recovery: (db) => invoke('sql.recovery', { db }),
  });
})();
