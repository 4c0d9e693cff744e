// Small integer ids for the tokens of lower-cased text, read straight from its characters: a scan
// hashes each run as it passes and finds its id in an open-addressed table, so that a whole book's
// tokens are counted per chapter without making a string for each of them. On the page's engine,
// making and collecting half a million token strings costs far more than reading the text itself;
// here only the first occurrence of each distinct token becomes a string.
//
// The tokens are those of tokenize: runs of a to z, digits, apostrophes (curly ones read as straight)
// and hyphens, of two characters or more and not all digits.

const APOSTROPHE = 39;
const HYPHEN = 45;
const OPENING_QUOTE = 0x2018;
const CLOSING_QUOTE = 0x2019;
const FIRST_SLOTS = 1 << 12;

// A character as it stands inside a token (curly apostrophes straight), or -1 outside tokens; -2
// for a digit, whose runs alone are no token.
function tokenCode(code) {
  if (code >= 97 && code <= 122) return code;
  if (code >= 48 && code <= 57) return -2;
  if (code === APOSTROPHE || code === HYPHEN) return code;
  if (code === OPENING_QUOTE || code === CLOSING_QUOTE) return APOSTROPHE;
  return -1;
}

// Whether `token` spells lower.slice(start, end) with curly apostrophes straight.
function spells(token, lower, start, end) {
  if (token.length !== end - start) return false;
  for (let k = 0; k < token.length; k++) {
    const code = lower.charCodeAt(start + k);
    const straight = code === OPENING_QUOTE || code === CLOSING_QUOTE ? APOSTROPHE : code;
    if (token.charCodeAt(k) !== straight) return false;
  }
  return true;
}

export class TokenIds {
  constructor() {
    // id to token, as tokenize spells it, and to the hash the scan gave it.
    this.tokens = [];
    this.hashes = new Int32Array(FIRST_SLOTS / 2);
    // id + 1 at the token's place in the table, 0 where the place is free.
    this.slots = new Int32Array(FIRST_SLOTS);
  }

  get size() {
    return this.tokens.length;
  }

  // The id of the token lower.slice(start, end), whose hash is `hash`; a new one for a token not met
  // before.
  idOf(lower, start, end, hash) {
    const { slots, hashes, tokens } = this;
    const mask = slots.length - 1;
    for (let slot = hash & mask; ; slot = (slot + 1) & mask) {
      const entry = slots[slot];
      if (entry === 0) return this.add(lower.slice(start, end).replace(/[\u2018\u2019]/g, "'"), hash, slot);
      if (hashes[entry - 1] === hash && spells(tokens[entry - 1], lower, start, end)) return entry - 1;
    }
  }

  // The id of `token` (a token as tokenize spells it), or -1 when no scan has met it.
  find(token) {
    let hash = 0;
    for (let k = 0; k < token.length; k++) hash = (Math.imul(hash, 31) + token.charCodeAt(k)) | 0;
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

  // Calls onToken(id) for each token of lower.slice(from, to), in order, and answers how many there
  // were. `lower` is lower-cased already.
  scan(lower, from, to, onToken) {
    let count = 0;
    let runStart = from;
    let hash = 0;
    let allDigits = true;
    for (let at = from; at <= to; at++) {
      const code = at < to ? tokenCode(lower.charCodeAt(at)) : -1;
      if (code !== -1) {
        if (code === -2) hash = (Math.imul(hash, 31) + lower.charCodeAt(at)) | 0;
        else {
          hash = (Math.imul(hash, 31) + code) | 0;
          allDigits = false;
        }
      } else {
        if (at - runStart >= 2 && !allDigits) {
          onToken(this.idOf(lower, runStart, at, hash));
          count += 1;
        }
        runStart = at + 1;
        hash = 0;
        allDigits = true;
      }
    }
    return count;
  }
}
