// The rules of the settings mirror between local storage and the store file orvel-settings.json.
export const SETTINGS_PREFIX = 'orvel_';

export function isSettingsKey(key) {
  return typeof key === 'string' && key.startsWith(SETTINGS_PREFIX);
}

// The store entries that the preload copies into local storage, as [key, text] pairs: settings keys
// that local storage lacks (local storage always wins, even with an empty value); values that are
// not text arrive as their JSON text.
export function entriesToPreload(entries, hasLocalKey) {
  const copies = [];
  for (const [key, value] of entries) {
    if (!isSettingsKey(key) || hasLocalKey(key)) continue;
    copies.push([key, typeof value === 'string' ? value : JSON.stringify(value)]);
  }
  return copies;
}

// Runs store operations one after another in the order they were asked for, saving once after each
// run of writes: the last value written for a key is the one in the file when the saves settle.
export class MirrorQueue {
  constructor(openStore, onError = () => {}) {
    this.openStore = openStore;
    this.onError = onError;
    this.tail = Promise.resolve();
    this.writesWaiting = 0;
  }

  // Nothing runs before `gate` settles: the preload reads the stored values before any write lands.
  holdUntil(gate) {
    this.enqueue(() => gate);
  }

  write(operation) {
    this.writesWaiting += 1;
    this.enqueue(async () => {
      this.writesWaiting -= 1;
      await operation(await this.openStore());
    });
    this.enqueue(async () => {
      if (this.writesWaiting === 0) await (await this.openStore()).save();
    });
    return this.tail;
  }

  enqueue(step) {
    this.tail = this.tail.then(step).catch(this.onError);
  }
}
