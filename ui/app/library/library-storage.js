// The library's storage: records in the host database (OrvelDB), a book's bytes in the host's books
// directory (OrvelStorage), and the identity of the open book. (The open dialog, OrvelFiles, is the
// file picker's.)
//
// Writes of one record are serialised: libPut, libUpdate, libReplace and libDelete of one id run one
// after another, each reading what it needs inside its own turn, and libUpdate writes only the columns
// it is given. So a progress update 3 s after a page turn, a reading-status change and a save of the
// same book never undo each other. Callers that change a record use libUpdate, not libGet + libPut.
//
// Every write dates the record's own fields (modifiedAt) inside the same turn: a write that changes
// one of them on this machine takes the present time, so that a cloud pull can tell which machine
// changed the record last (see modifiedAtAfter).
//
// The bytes stored under a record's id are always that record's book: OrvelStorage refuses to store
// bytes whose content hash differs from the record's.

import { bestBookKey, bookId, computeContentHash, computeFileContentHash, isSameBook } from '../../lib/library/book-identity.js';
import { createKeyedQueue } from '../../lib/library/keyed-queue.js';
import { CLEAR_SQL, DELETE_SQL, GET_ALL_SQL, GET_SQL, PUT_SQL, modifiedAtAfter, recordToRow, rowToRecord, updateStatement } from '../../lib/library/library-record.js';
import { state } from '../chrome/state-record.js';
import { showLibraryRecovery } from './library-recovery.js';

const DATABASE = 'sqlite:orvel.db';
const HAD_LIBRARY_KEY = 'orvel_had_library';

// Files read in this run, by book id and by library id; never stored.
export const _sessionFileCache = new Map();

let _libraryDb = null;
let loading = null;

function native() {
  const bridge = window.OrvelNative;
  if (!bridge) throw 'the host bridge is not ready yet';
  return bridge;
}

// The host's load keeps a damaged database aside and reads back what it can; what it did is asked
// once, after the first load of the page, and shown until the user dismisses it.
async function reportRecovery(db) {
  try {
    showLibraryRecovery(await db.recovery?.());
  } catch (failure) {
    console.error('could not ask whether the library was recovered:', failure);
  }
}

// The database handle, loaded once; a failed load is forgotten, so the next call tries again.
export async function getLibraryDb() {
  if (_libraryDb) return _libraryDb;
  loading ??= native().Database.load(DATABASE).then(
    (db) => {
      _libraryDb = db;
      void reportRecovery(db);
      return db;
    },
    (failure) => {
      loading = null;
      throw failure;
    },
  );
  return loading;
}

export const OrvelDB = {
  async put(record) {
    // A text primary key would take a null: a record without an id is refused here.
    if (!record?.id) throw 'a library record needs an id';
    await (await getLibraryDb()).execute(PUT_SQL, recordToRow(record));
    return record;
  },
  async get(id) {
    const rows = await (await getLibraryDb()).select(GET_SQL, [id]);
    return rows.length ? rowToRecord(rows[0]) : null;
  },
  async getAll() {
    return (await (await getLibraryDb()).select(GET_ALL_SQL, [])).map(rowToRecord);
  },
  // Writes only the given fields of the record.
  async update(id, fields) {
    const statement = updateStatement(id, fields);
    if (statement) await (await getLibraryDb()).execute(statement.query, statement.values);
  },
  async delete(id) {
    await (await getLibraryDb()).execute(DELETE_SQL, [id]);
  },
  async clear() {
    await (await getLibraryDb()).execute(CLEAR_SQL, []);
  },
};

// Runs a task while no other write of the record with that id runs.
const exclusiveRecord = createKeyedQueue();

function markHadLibrary() {
  try {
    window.localStorage.setItem(HAD_LIBRARY_KEY, '1');
  } catch (failure) {
    console.error(`could not store ${HAD_LIBRARY_KEY}:`, failure);
  }
}

export const libGet = (id) => OrvelDB.get(id);
export const libGetAll = () => OrvelDB.getAll();
export const libClear = () => OrvelDB.clear();

// The record as written over `current`, dated.
const dated = (current, record) => ({ ...record, modifiedAt: modifiedAtAfter(current, record, Date.now()) });

export async function libPut(record) {
  if (!record?.id) return OrvelDB.put(record);
  const written = await exclusiveRecord(record?.id, async () => OrvelDB.put(dated(await OrvelDB.get(record?.id), record ?? {})));
  markHadLibrary();
  return written;
}

// Changes some fields of one record. change is the fields to write, or a function that gets the
// current record and answers them (null for no change). Answers the changed record, or null when
// there is no record with this id.
export function libUpdate(id, change) {
  return exclusiveRecord(id, async () => {
    const current = await OrvelDB.get(id);
    if (!current) return null;
    const changed = typeof change === 'function' ? await change(current) : change;
    if (!changed || Object.keys(changed).length === 0) return current;
    const modifiedAt = modifiedAtAfter(current, changed, Date.now());
    const fields = modifiedAt === current.modifiedAt ? changed : { ...changed, modifiedAt };
    await OrvelDB.update(id, fields);
    return { ...current, ...fields };
  });
}

// Writes the whole record that build makes from the current one (null when there is none), with no
// other write of the record in between. Answers the record written.
export async function libReplace(id, build) {
  const record = await exclusiveRecord(id, async () => {
    const current = await OrvelDB.get(id);
    return OrvelDB.put(dated(current, await build(current)));
  });
  markHadLibrary();
  return record;
}

export function libDelete(id) {
  return exclusiveRecord(id, () => OrvelDB.delete(id));
}

function asBytes(bytes) {
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  return bytes;
}

function asArrayBuffer(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes;
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) return bytes.buffer;
  return bytes.slice().buffer;
}

// Rejects bytes that are not the book of the library record with this id (a record without a content
// hash yet takes any).
async function refuseAnotherBook(id, bytes) {
  const stored = await OrvelDB.get(id);
  if (stored?.contentHash && !isSameBook(stored, await computeContentHash(bytes))) {
    throw 'these bytes are not the book of the library record';
  }
}

export const OrvelStorage = {
  // Sets the record's storage flags for the mode; in mode local the bytes are written first (they
  // cross to the host as raw bytes) and the flags change only once the host has them. It does not
  // write the record to the database.
  async saveFile(record, bytes, mode) {
    if (mode === 'locate') {
      record.needsReopen = true;
      record._diskStored = false;
    } else if (mode === 'local' && bytes && bytes.byteLength > 0) {
      await refuseAnotherBook(record.id, bytes);
      await native().invoke('book_save', { id: record.id, bytes: asBytes(bytes) });
      record.needsReopen = false;
      record._diskStored = true;
    }
    return record;
  },
  async loadFile(record) {
    if (!record?._diskStored) return null;
    return asArrayBuffer(await native().invoke('book_load', { id: record.id }));
  },
  // Whether the host's books directory holds a file under the record's id.
  async fileExists(record) {
    return record?.id ? (await native().invoke('book_exists', { id: record.id })) === true : false;
  },
  // The file may already be gone: every failure is ignored.
  async deleteFile(record) {
    if (!record?._diskStored) return;
    try {
      await native().invoke('book_delete', { id: record.id });
    } catch {
      // Nothing to remove.
    }
  },
};

export function getBestBookKey() {
  return bestBookKey({
    contentHash: state._contentHash,
    libId: state._libId,
    fileName: state.fileName,
    fileSize: state.currentFile?.size,
    byteLength: state.currentAB?.byteLength,
  });
}

// Start-up: a library that holds a book leaves the marker, whoever wrote its records.
export async function checkStorageHealth() {
  try {
    if ((await libGetAll()).length > 0) markHadLibrary();
  } catch (failure) {
    console.error('Storage health check failed:', failure);
  }
}

Object.assign(window, {
  getLibraryDb,
  OrvelDB,
  OrvelStorage,
  libGet,
  libPut,
  libGetAll,
  libUpdate,
  libReplace,
  libDelete,
  libClear,
  bookId,
  computeContentHash,
  computeFileContentHash,
  getBestBookKey,
  checkStorageHealth,
  _sessionFileCache,
});
