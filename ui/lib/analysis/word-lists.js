// The engine's two fixed word lists, frozen: a list that code could grow would change every figure
// computed after the change.
//
// STOPWORDS: the function words of English that the figures leave out. Named by the engine's
// description (83): the, a, and, of, i, you, this, which; is, was, have, will, would, can; very, just,
// also, only, all, some, no, not; one to five, first, last; the common verbs said, says, say, like,
// see, know, get, go, come, take, make, think, look, want, give, use, find, tell, ask, seem, feel,
// try, leave, call, keep, let, put, mean, become, show, turn, follow, move, live, play, run, need,
// set; and the contraction fragments s, t, re, ve, ll, d, m, don, didn, doesnt, isnt, wasnt, werent,
// wont, cant, couldnt. Chosen here (84), within the same kinds of word: the other articles,
// pronouns, determiners, conjunctions and common prepositions, the other forms of be, have and do,
// the other modals, and common adverbs and quantifiers.
//
// NER_COMMON_WORDS: words that never begin a name. Named (32): the, and, of, through, between, this,
// his, they; also, however, therefore, although, unless; there, here, now; chapter, section, part,
// book, page, said, says, say, told, first, second, third, last, next, previous, following. Chosen
// here (74): the question words, the forms of be, have and do, the modals, the other articles,
// pronouns, conjunctions and prepositions, and a few sentence-opening adverbs.

class FrozenWordSet extends Set {
  constructor(words) {
    super();
    for (const word of words) Set.prototype.add.call(this, word);
    Object.freeze(this);
  }

  add() {
    throw new TypeError('a frozen word list cannot change');
  }

  delete() {
    throw new TypeError('a frozen word list cannot change');
  }

  clear() {
    throw new TypeError('a frozen word list cannot change');
  }
}

export const STOPWORDS = new FrozenWordSet([
  // articles, determiners and pronouns
  'the', 'a', 'an', 'this', 'that', 'these', 'those', 'which', 'what', 'who',
  'i', 'me', 'my', 'we', 'us', 'our', 'you', 'your', 'he', 'him', 'his', 'she', 'her', 'it', 'its',
  'they', 'them', 'their', 'each', 'every', 'any', 'such', 'other',
  // conjunctions
  'and', 'but', 'or', 'nor', 'so', 'yet', 'if', 'then', 'than', 'because', 'as', 'while', 'when',
  'where', 'although',
  // prepositions
  'of', 'in', 'on', 'at', 'to', 'for', 'with', 'from', 'by', 'about', 'into', 'over', 'after',
  'before', 'under', 'between', 'through', 'up', 'out', 'down',
  // auxiliaries and modals
  'is', 'am', 'are', 'was', 'were', 'be', 'been', 'have', 'has', 'had', 'do', 'does', 'did', 'will', 'would', 'can', 'could', 'shall', 'should', 'may', 'might', 'must',
  // common adverbs and quantifiers
  'very', 'just', 'also', 'only', 'all', 'some', 'no', 'not', 'more', 'most', 'many',
  'here', 'there', 'now', 'how', 'why',
  // numerals
  'one', 'two', 'three', 'four', 'five', 'first', 'last',
  // common verbs of speech and action
  'said', 'says', 'say', 'like', 'see', 'know', 'get', 'go', 'come', 'take', 'make', 'think', 'look',
  'want', 'give', 'use', 'find', 'tell', 'ask', 'seem', 'feel', 'try', 'leave', 'call', 'keep', 'let',
  'put', 'mean', 'become', 'show', 'turn', 'follow', 'move', 'live', 'play', 'run', 'need', 'set',
  // what contractions leave behind
  's', 't', 're', 've', 'll', 'd', 'm', 'don', 'didn', 'doesnt', 'isnt', 'wasnt', 'werent', 'wont',
  'cant', 'couldnt',
]);

export const NER_COMMON_WORDS = new FrozenWordSet([
  // articles, pronouns and determiners
  'the', 'a', 'an', 'this', 'that', 'these', 'those', 'his', 'her', 'its', 'their', 'our', 'my',
  'your', 'i', 'you', 'he', 'she', 'it', 'we', 'they', 'me', 'him', 'us', 'them', 'all', 'no',
  // conjunctions and prepositions
  'and', 'but', 'or', 'nor', 'so', 'yet', 'if', 'then', 'because', 'as', 'while', 'of', 'in', 'on',
  'at', 'to', 'for', 'with', 'from', 'by', 'about', 'into', 'after', 'before', 'through', 'between',
  // be, have, do and the modals
  'be', 'is', 'am', 'are', 'was', 'were', 'been', 'have', 'has', 'had', 'do', 'does', 'did',
  'will', 'would', 'can', 'could', 'shall', 'should', 'may', 'might', 'must',
  // adverbs and conjunctions that open sentences
  'also', 'however', 'therefore', 'although', 'unless',
  // question words
  'who', 'what', 'when', 'where', 'why', 'how', 'which',
  // place and time
  'there', 'here', 'now',
  // book words
  'chapter', 'section', 'part', 'book', 'page', 'said', 'says', 'say', 'told', 'first', 'second',
  'third', 'last', 'next', 'previous', 'following',
]);
