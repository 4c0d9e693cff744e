// Small integer ids for the tokens of a text, read straight from its characters: a scan
// hashes each run as it passes and finds its id in an open-addressed table, so that a whole book's
// tokens are counted per chapter without making a string for each of them. On the page's engine,
// making and collecting half a million token strings costs far more than reading the text itself;
// here only the first occurrence of each distinct token becomes a string.
//
// The tokens are those of tokenize; the text read is lower-cased, or keeps its places lower-cased
// (see keepsPlacesLowerCased), and is read as its lower-cased form.

import { NOT_DIGIT, TOKEN_CHARS, TOKEN_CODE_MASK } from '../chrome/tokenize.js';

const FIRST_SLOTS = 1 << 12;

// Whether `token`, of end - start characters, spells text.slice(start, end) as tokenize would.
function spells(token, text, start) {
  for (let k = 0; k < token.length; k++) {
    if (token.charCodeAt(k) !== (TOKEN_CHARS[text.charCodeAt(start + k)] & TOKEN_CODE_MASK)) return false;
  }
  return true;
}

// The hash scan gives a token, from its characters as tokenize spells them.
function hashOf(token) {
  let hash = 0;
  for (let k = 0; k < token.length; k++) hash = (Math.imul(hash, 31) + token.charCodeAt(k)) | 0;
  return hash;
}

export class TokenIds {
  constructor() {
    // id to token, as tokenize spells it, and to the hash the scan gave it.
    this.tokens = [];
    this.hashes = new Int32Array(FIRST_SLOTS / 2);
    // id + 1 at the token's place in the table, 0 where the place is free.
    this.slots = new Int32Array(FIRST_SLOTS);
    // The ids the last scan met, in order, kept from scan to scan: read in a plain loop, they cost
    // less than a call per token, and a list made anew each time would be fresh memory each time.
    this.met = new Int32Array(FIRST_SLOTS);
  }

  get size() {
    return this.tokens.length;
  }

  // The id of the token text.slice(start, end), whose hash is `hash`; a new one for a token not met
  // before.
  idOf(text, start, end, hash) {
    const { slots, hashes, tokens } = this;
    const mask = slots.length - 1;
    for (let slot = hash & mask; ; slot = (slot + 1) & mask) {
      const entry = slots[slot];
      if (entry === 0) return this.add(text.slice(start, end).toLowerCase().replace(/[\u2018\u2019]/g, "'"), hash, slot);
      if (hashes[entry - 1] === hash) {
        const token = tokens[entry - 1];
        if (token.length === end - start && spells(token, text, start)) return entry - 1;
      }
    }
  }

  // The id of `token` (a token as tokenize spells it), or -1 when no scan has met it.
  find(token) {
    const hash = hashOf(token);
    const mask = this.slots.length - 1;
    for (let slot = hash & mask; ; slot = (slot + 1) & mask) {
      const entry = this.slots[slot];
      if (entry === 0) return -1;
      if (this.tokens[entry - 1] === token) return entry - 1;
    }
  }

  add(token, hash, slot) {
    const id = this.tokens.length;
    this.tokens.push(token);
    if (id === this.hashes.length) {
      const hashes = new Int32Array(id * 2);
      hashes.set(this.hashes);
      this.hashes = hashes;
    }
    this.hashes[id] = hash;
    this.slots[slot] = id + 1;
    // Kept at most half full, so that a probe ends soon at a free place.
    if (2 * (id + 1) > this.slots.length) this.rehash();
    return id;
  }

  rehash() {
    const slots = new Int32Array(this.slots.length * 2);
    const mask = slots.length - 1;
    for (let id = 0; id < this.tokens.length; id++) {
      let slot = this.hashes[id] & mask;
      while (slots[slot] !== 0) slot = (slot + 1) & mask;
      slots[slot] = id + 1;
    }
    this.slots = slots;
  }

  // Reads the tokens of text.slice(from, to): answers how many there were, their ids being
  // met[0] to met[count - 1] until the next scan.
  scan(text, from, to) {
    let count = 0;
    let runStart = from;
    let hash = 0;
    let notDigits = 0;
    const take = (end) => {
      if (count === this.met.length) this.growMet();
      this.met[count] = this.idOf(text, runStart, end, hash);
      count += 1;
    };
    for (let at = from; at < to; at++) {
      const entry = TOKEN_CHARS[text.charCodeAt(at)];
      if (entry !== -1) {
        hash = (Math.imul(hash, 31) + (entry & TOKEN_CODE_MASK)) | 0;
        notDigits |= entry;
      } else {
        if (at - runStart >= 2 && notDigits & NOT_DIGIT) take(at);
        runStart = at + 1;
        hash = 0;
        notDigits = 0;
      }
    }
    if (to - runStart >= 2 && notDigits & NOT_DIGIT) take(to);
    return count;
  }

  growMet() {
    const met = new Int32Array(this.met.length * 2);
    met.set(this.met);
    this.met = met;
  }
}
