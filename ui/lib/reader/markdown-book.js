// A Markdown book as the pieces of markup its page is built from (see markup-pieces.js).
//
// The conversion is marked's, at a cost that grows with the book rather than with its square.
// marked tries its rules, each beginning with ^, on all that is left of the book at every step.
// WebKit's regular-expression engine, for many of them (those with counted groups or look-arounds),
// does not stop where the ^ fails but tries every later position as well: each step costs the length
// of the rest of the book, and a book of many blocks the square of its length (1,000 paragraphs took
// 3.8 s). The same rules made sticky are tried at the start alone, as their ^ means, in every engine.

import { inParts, PART_CHARS } from './markup-pieces.js';

// A rule tried only where the text begins, whatever an earlier match left in lastIndex.
function stickyRule(rule) {
  if (!(rule instanceof RegExp) || !rule.source.startsWith('^') || rule.global || rule.multiline || rule.sticky) return rule;
  const sticky = new RegExp(rule.source, `${rule.flags}y`);
  const exec = sticky.exec.bind(sticky);
  sticky.exec = (text) => {
    sticky.lastIndex = 0;
    return exec(text);
  };
  return sticky;
}

function stickyRules(rules) {
  const made = {};
  for (const [name, value] of Object.entries(rules)) {
    if (typeof value === 'function') {
      // The rules made for one list's bullet or one indentation.
      made[name] = (...args) => stickyRule(value(...args));
    } else made[name] = stickyRule(value);
  }
  return made;
}

const stickyByRules = new WeakMap();
function sticky(rules) {
  if (!stickyByRules.has(rules)) stickyByRules.set(rules, stickyRules(rules));
  return stickyByRules.get(rules);
}

// The book's top-level tokens, as marked's own lexer with its default options gives them; `marked`
// is the library's module.
export function lexMarkdown(marked, text) {
  const lexer = new marked.Lexer(marked.getDefaults());
  const { other, block, inline } = lexer.tokenizer.rules;
  lexer.tokenizer.rules = { other: sticky(other), block: sticky(block), inline: sticky(inline) };
  return lexer.lex(String(text ?? ''));
}

// A paragraph, list or quotation too long for one part: its element, empty, as the shell, and its
// content in parts (inline markup, list items, blocks; a quotation of one such block is that
// block's shell within its own); null for any other token.
function splitToken(token, parser) {
  const { renderer } = parser;
  if (token.type === 'paragraph' && token.tokens?.length > 1) {
    return { shell: '<p></p>', parts: inParts(token.tokens.map((inline) => parser.parseInline([inline]))) };
  }
  if (token.type === 'list') {
    return { shell: parser.parse([{ ...token, items: [] }]), parts: inParts(token.items.map((item) => renderer.listitem(item))) };
  }
  if (token.type !== 'blockquote') return null;
  const inner = token.tokens.length === 1 ? splitToken(token.tokens[0], parser) : null;
  if (inner) return { shell: `<blockquote>${inner.shell}</blockquote>`, parts: inner.parts };
  return { shell: '<blockquote></blockquote>', parts: inParts(token.tokens.map((block) => parser.parse([block]))) };
}

// Answers the book's pieces in order. Their markup together is marked's own conversion of the book
// (but for line breaks between the elements of a split list or quotation).
export function markdownPieces(marked, text) {
  const parser = new marked.Parser(marked.getDefaults());
  const pieces = [];
  let run = [];
  const endRun = () => {
    if (run.length) pieces.push({ shell: null, parts: inParts(run) });
    run = [];
  };
  for (const token of lexMarkdown(marked, text)) {
    const markup = parser.parse([token]);
    const split = markup.length > PART_CHARS ? splitToken(token, parser) : null;
    if (split) {
      endRun();
      pieces.push(split);
    } else run.push(markup);
  }
  endRun();
  return pieces;
}
