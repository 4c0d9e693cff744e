// The fixed bounds of the analysis: every step works on capped input so that a long book costs no
// more than a short one, and no step holds the page for long.
export const NLP_TEXT_CAP = 40_000;
export const ENTITY_CAP = 30_000;
export const TEMPORAL_CAP = 30_000;
export const SYLLABLE_SAMPLE = 3_000;
export const TTR_SAMPLE = 2_000;
export const CHAPTER_MAX = 30;
export const CHAPTER_TEXT_CAP = 8_000;
export const CHAPTER_TTR_SAMPLE = 1_000;
export const TOP_WORDS = 60;
export const MIN_TEXT = 50;
export const START_DELAY_MS = 700;
