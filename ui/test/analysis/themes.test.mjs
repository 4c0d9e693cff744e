import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { lemmatize } from '../../lib/analysis/lemmatize.js';
import { THEME_SEEDS, extractThemes } from '../../lib/analysis/themes.js';
import { tokenize } from '../../lib/chrome/tokenize.js';

function themesOf(text) {
  const tokens = tokenize(text);
  return extractThemes(tokens, tokens.map(lemmatize));
}

const summary = (themes) => themes.map(({ theme, score, strength }) => [theme, score, Math.round(strength * 100) / 100]);

describe('theme scoring', () => {
  it('holds fourteen themes of 207 seeds, 198 distinct, frozen', () => {
    const seeds = THEME_SEEDS.flatMap(({ seeds: list }) => list);
    assert.deepEqual([THEME_SEEDS.length, seeds.length, new Set(seeds).size], [14, 207, 198]);
    assert.deepEqual(THEME_SEEDS.map(({ theme }) => theme).slice(0, 2), ['Power & Authority', 'Love & Desire']);
    assert.equal(THEME_SEEDS.at(-1).theme, 'Fear & Anxiety');
    assert.ok(Object.isFrozen(THEME_SEEDS) && Object.isFrozen(THEME_SEEDS[0]) && Object.isFrozen(THEME_SEEDS[0].seeds));
  });

  it('drops themes scoring under 2 and gives the rest their strength against the best', () => {
    assert.deepEqual(summary(themesOf('war war war and love')), [['War & Conflict', 3, 1]]);
    assert.deepEqual(summary(themesOf('blood blood, battle and the mother')), [
      ['War & Conflict', 3, 1], ['Family & Kinship', 3, 1],
    ]);
    assert.deepEqual(themesOf('a quiet afternoon'), []);
  });

  it('counts a seed the lemmatiser changes among the tokens', () => {
    const [theme] = themesOf('many years passed, the years of war; years');
    assert.deepEqual([theme.theme, theme.words], ['Time & Memory', [{ word: 'years', count: 3 }]]);
  });

  it('breaks ties by theme order and seed order, keeps six seeds and eight themes', () => {
    const everyTheme = THEME_SEEDS.map(({ seeds }) => `${seeds[0]} ${seeds[0]} `).join('');
    const themes = themesOf(everyTheme);
    assert.deepEqual(themes.map(({ theme }) => theme), THEME_SEEDS.slice(0, 8).map(({ theme }) => theme));
    const [war] = themesOf('wound blood war battle fight enemy soldier weapon army army');
    assert.deepEqual(war.words.map(({ word, count }) => `${word}:${count}`), ['army:2', 'war:1', 'battle:1', 'fight:1', 'enemy:1', 'soldier:1']);
    assert.equal(war.score, 10);
  });
});
