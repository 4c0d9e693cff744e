// The per-chapter lemma counts as a worker sends them to the page: every lemma once, and the
// chapters' counts as pairs of (lemma's place in that list, count) in one buffer that moves without
// a copy. Sent as maps, a book's thirty chapters are tens of thousands of entries, each copied on
// both sides of the message while the page waits for the analysis.

// counts: one Map of lemma to count per chapter. Answers the message form and the buffer to transfer.
export function packChapterCounts(counts) {
  const places = new Map();
  const lemmas = [];
  let entries = 0;
  for (const chapter of counts) entries += chapter.size;
  const pairs = new Int32Array(2 * entries);
  const ends = new Int32Array(counts.length);
  let at = 0;
  counts.forEach((chapter, i) => {
    for (const [lemma, count] of chapter) {
      let place = places.get(lemma);
      if (place === undefined) {
        place = lemmas.length;
        places.set(lemma, place);
        lemmas.push(lemma);
      }
      pairs[at] = place;
      pairs[at + 1] = count;
      at += 2;
    }
    ends[i] = at;
  });
  return { packed: { lemmas, pairs, ends }, transfer: [pairs.buffer, ends.buffer] };
}

// The maps again, each in its chapter's order.
export function unpackChapterCounts({ lemmas, pairs, ends }) {
  const counts = [];
  let at = 0;
  for (const end of ends) {
    const chapter = new Map();
    for (; at < end; at += 2) chapter.set(lemmas[pairs[at]], pairs[at + 1]);
    counts.push(chapter);
  }
  return counts;
}
