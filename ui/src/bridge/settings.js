// Mirrors every orvel_ key of local storage into the store file orvel-settings.json, each write with
// its generation, and at start makes both copies hold the newer of the two for every key
// (preloadSettings). The store file is then written whole at once, which also replaces a damaged
// one that the store has moved aside.
import {
  GenerationClock, MirrorQueue, generationKey, isSettingsKey, mirroredCopies, reconcile,
} from '../../lib/library/settings-mirror.js';

const SETTINGS_STORE = 'orvel-settings.json';

function localEntries(storage) {
  const entries = [];
  for (let index = 0; index < storage.length; index += 1) {
    const name = storage.key(index);
    if (name !== null) entries.push([name, storage.getItem(name)]);
  }
  return entries;
}

// Every settled store write goes to the page's reporter of failed saves, once it is there.
function reportStoreWrites(keys, failure) {
  if (failure !== null) console.error(`could not store ${keys.join(', ')}:`, failure);
  window.settingsStoreSettled?.(keys, failure);
}

export function installSettingsMirror(native) {
  let storePromise = null;
  // Opened once per page load; the handle, or the failure, is shared for the page's life.
  const openStore = () => (storePromise ??= native.Store.load(SETTINGS_STORE, { autoSave: false }));
  // The page's turn before each write to the host: the change that wrote a long list into local
  // storage has held the page already, and its message to the host holds it as long again.
  // A posted message, not a timer: a hidden window's timers are slowed, and a write must not wait.
  const turns = new MessageChannel();
  const waiting = [];
  turns.port1.onmessage = () => waiting.shift()?.();
  const pageTurn = () => new Promise((resolve) => {
    waiting.push(resolve);
    turns.port2.postMessage(null);
  });
  const queue = new MirrorQueue(openStore, reportStoreWrites, pageTurn);
  const clock = new GenerationClock();

  const originalSetItem = Storage.prototype.setItem;
  const originalRemoveItem = Storage.prototype.removeItem;
  const mirrored = (storage, key) => storage === window.localStorage && isSettingsKey(key);
  const local = window.localStorage;
  for (const { generation } of mirroredCopies(localEntries(local)).values()) if (generation) clock.see(generation);

  // The generation goes in after the value: a commit of local storage that takes the one without
  // the other leaves the new value with the old generation, never an old value that looks new.
  const setLocalGeneration = (key, generation) => {
    try {
      originalSetItem.call(local, generationKey(key), String(generation));
    } catch (failure) {
      console.error(`could not store the generation of ${key}:`, failure);
    }
  };
  const storeCopy = (store, { key, value, generation }) => Promise.all([
    value === undefined ? store.delete(key) : store.set(key, value),
    store.set(generationKey(key), generation),
  ]);

  Storage.prototype.setItem = function setItem(key, value) {
    originalSetItem.call(this, key, value);
    if (!mirrored(this, key)) return;
    const copy = { key, value: String(value), generation: clock.next() };
    setLocalGeneration(key, copy.generation);
    queue.write(key, (store) => storeCopy(store, copy));
  };
  Storage.prototype.removeItem = function removeItem(key) {
    originalRemoveItem.call(this, key);
    if (!mirrored(this, key)) return;
    const copy = { key, value: undefined, generation: clock.next() };
    setLocalGeneration(key, copy.generation);
    queue.write(key, (store) => storeCopy(store, copy));
  };

  const preload = (async () => {
    try {
      const store = await openStore();
      const { toLocal, toStore } = reconcile(mirroredCopies(localEntries(local)), mirroredCopies(await store.entries()), clock);
      for (const { key, value, generation } of toLocal) {
        if (value === undefined) originalRemoveItem.call(local, key);
        else if (local.getItem(key) !== value) originalSetItem.call(local, key, value);
        setLocalGeneration(key, generation);
      }
      // Queued behind the preload, with one save after them all.
      for (const copy of toStore) queue.write(copy.key, (handle) => storeCopy(handle, copy));
      // A store that started empty (no file, or a damaged one moved aside) is written at once even
      // when local storage holds nothing for it; a store already on disk is not written again.
      if (toStore.length === 0) await store.save().catch((failure) => reportStoreWrites([], failure));
    } catch (error) {
      console.error('preloadSettings failed:', error);
    }
  })();
  // Writes made before the preload has read the store wait for it, so it reads what was stored.
  queue.holdUntil(preload);
  // The window closes once the store file holds the last writes, those the other closing listeners
  // make included: they run before this one's answer is taken, a turn later.
  native.listen('window-closing', () => Promise.resolve().then(() => queue.tail))
    .catch((error) => console.error('the settings mirror cannot follow the window closing:', error));
  // Settles once everything written so far has settled in the store file: null when it is there.
  native.settingsStored = () => queue.whenStored();
  return preload;
}
