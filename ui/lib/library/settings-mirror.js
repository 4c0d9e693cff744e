// The rules of the settings mirror between local storage and the store file orvel-settings.json.
//
// Each side keeps, beside every settings key, the generation of its last write or removal under a
// key of its own. WebKit commits local storage some 500 ms after a change while the store file is
// written at once, so after a kill either copy may be the newer: the generations tell which.
export const SETTINGS_PREFIX = 'orvel_';
// Not a settings key itself: never mirrored as one, never in a backup.
export const GENERATION_PREFIX = 'orvel-generation:';

export function isSettingsKey(key) {
  return typeof key === 'string' && key.startsWith(SETTINGS_PREFIX);
}

export const generationKey = (key) => `${GENERATION_PREFIX}${key}`;

function keyOfGeneration(name) {
  if (typeof name !== 'string' || !name.startsWith(GENERATION_PREFIX)) return null;
  const key = name.slice(GENERATION_PREFIX.length);
  return isSettingsKey(key) ? key : null;
}

function generationOf(value) {
  const number = typeof value === 'string' ? Number(value) : value;
  return typeof number === 'number' && Number.isSafeInteger(number) && number > 0 ? number : undefined;
}

// One side's copy of every key it knows, from its [name, value] pairs: key → { value, generation },
// each undefined where the side has none (a generation without a value is a removal). Values that
// are not text are taken as their JSON text.
export function mirroredCopies(entries) {
  const copies = new Map();
  const copyOf = (key) => {
    if (!copies.has(key)) copies.set(key, { value: undefined, generation: undefined });
    return copies.get(key);
  };
  for (const [name, value] of entries) {
    if (isSettingsKey(name)) {
      copyOf(name).value = typeof value === 'string' ? value : JSON.stringify(value);
      continue;
    }
    const key = keyOfGeneration(name);
    const generation = key && generationOf(value);
    if (generation) copyOf(key).generation = generation;
  }
  return copies;
}

// Generations of writes: time-based, so that a write made before the stored generations are known
// still counts as newer than those of earlier runs, and never below one already seen.
export class GenerationClock {
  constructor(now = Date.now) {
    this.now = now;
    this.highest = 0;
  }

  see(generation) {
    if (generation > this.highest) this.highest = generation;
  }

  next() {
    this.highest = Math.max(this.now(), this.highest + 1);
    return this.highest;
  }
}

// Which copy of a key stands: with a generation on both sides, the higher (on a tie, local storage,
// whose value may have been written before the mirror was there to count it); a generation on one
// side only, that side when it is local storage (the store copy was written before generations
// were kept); otherwise local storage whenever it holds the key, else the store.
export function newerCopy(local, stored) {
  const l = local ?? {};
  const s = stored ?? {};
  if (l.generation !== undefined && s.generation !== undefined) return s.generation > l.generation ? 'store' : 'local';
  if (l.generation !== undefined) return 'local';
  return l.value !== undefined ? 'local' : 'store';
}

const holds = (copy, target) => copy?.value === target.value && copy?.generation === target.generation;

// What to write on each side so that both hold the standing copy of every key, with a generation:
// lists of { key, value, generation }, value undefined for a removal. A key on neither side stays
// untouched, so a missing or unreadable store never empties local storage.
export function reconcile(localCopies, storedCopies, clock) {
  for (const copies of [localCopies, storedCopies]) {
    for (const { generation } of copies.values()) if (generation !== undefined) clock.see(generation);
  }
  const toLocal = [];
  const toStore = [];
  for (const key of new Set([...localCopies.keys(), ...storedCopies.keys()])) {
    const local = localCopies.get(key);
    const stored = storedCopies.get(key);
    const standing = newerCopy(local, stored) === 'local' ? local : stored;
    const target = { key, value: standing?.value, generation: standing?.generation ?? clock.next() };
    if (!holds(local, target)) toLocal.push(target);
    if (!holds(stored, target)) toStore.push(target);
  }
  return { toLocal, toStore };
}

// Runs store operations one after another in the order they were asked for, saving once after each
// run of writes: the last value written for a key is the one in the file when the saves settle.
// Each write answers, once the save that covers it has settled, null when it reached the file, else
// the failure. `report` hears of every settled write: report(keys, failure), failure null when
// those keys' values reached the file. `pause` is awaited before each write's operation: sending a
// value of megabytes to the host takes a task of its own, apart from the page's change that made it.
export class MirrorQueue {
  constructor(openStore, report = () => {}, pause = () => undefined) {
    this.openStore = openStore;
    this.report = report;
    this.pause = pause;
    this.tail = Promise.resolve();
    this.writesWaiting = 0;
    // Writes whose operation has run, waiting for the save after them.
    this.unsaved = [];
    this.lastOutcome = Promise.resolve(null);
  }

  // Nothing runs before `gate` settles: the preload reads the stored values before any write lands.
  holdUntil(gate) {
    this.enqueue(() => gate);
  }

  // key: the settings key that `operation` writes or removes.
  write(key, operation) {
    let settle;
    const outcome = new Promise((resolve) => { settle = resolve; });
    this.writesWaiting += 1;
    this.enqueue(async () => {
      this.writesWaiting -= 1;
      try {
        await this.pause();
        await operation(await this.openStore());
      } catch (failure) {
        this.settle([{ key, settle }], failure);
        return;
      }
      this.unsaved.push({ key, settle });
    });
    this.enqueue(async () => {
      if (this.writesWaiting > 0 || this.unsaved.length === 0) return;
      const covered = this.unsaved.splice(0);
      try {
        await (await this.openStore()).save();
      } catch (failure) {
        this.settle(covered, failure);
        return;
      }
      this.settle(covered, null);
    });
    this.lastOutcome = outcome;
    return outcome;
  }

  // Settles once every write asked for so far has settled: null when the last one reached the file.
  whenStored() {
    return this.lastOutcome;
  }

  settle(writes, failure) {
    for (const { settle } of writes) settle(failure);
    try {
      this.report(writes.map(({ key }) => key), failure);
    } catch (error) {
      console.error('reporting a settings save failed:', error);
    }
  }

  enqueue(step) {
    this.tail = this.tail.then(step).catch((error) => console.error('the settings mirror failed:', error));
  }
}
