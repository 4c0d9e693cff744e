// Mirrors every orvel_ key of local storage into the store file orvel-settings.json, and copies stored
// keys back where local storage lacks them (preloadSettings).
import { entriesToPreload, isSettingsKey, MirrorQueue } from '../../lib/library/settings-mirror.js';

const SETTINGS_STORE = 'orvel-settings.json';

export function installSettingsMirror(native) {
  let storePromise = null;
  // Opened once per page load; the handle, or the failure, is shared for the page's life.
  const openStore = () => (storePromise ??= native.Store.load(SETTINGS_STORE, { autoSave: false }));
  const queue = new MirrorQueue(openStore);

  const originalSetItem = Storage.prototype.setItem;
  const originalRemoveItem = Storage.prototype.removeItem;
  const mirrored = (storage, key) => storage === window.localStorage && isSettingsKey(key);

  Storage.prototype.setItem = function setItem(key, value) {
    originalSetItem.call(this, key, value);
    if (mirrored(this, key)) {
      const text = String(value);
      queue.write((store) => store.set(key, text));
    }
  };
  Storage.prototype.removeItem = function removeItem(key) {
    originalRemoveItem.call(this, key);
    if (mirrored(this, key)) queue.write((store) => store.delete(key));
  };

  const preload = (async () => {
    try {
      const store = await openStore();
      const copies = entriesToPreload(await store.entries(), (key) => window.localStorage.getItem(key) !== null);
      for (const [key, text] of copies) originalSetItem.call(window.localStorage, key, text);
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
  return preload;
}
