// A sentence of the concordance or the entity page as elements: the text between matches as text
// nodes, each match a mark element holding its text.

import { markedPieces } from '../../lib/analysis/panel-figures.js';
import { make } from './panel-elements.js';

export function markedSentence(className, sentence, pattern) {
  const element = make('span', className);
  element.append(...markedPieces(sentence, pattern).map(({ text, marked }) => (marked ? make('mark', '', text) : text)));
  return element;
}
