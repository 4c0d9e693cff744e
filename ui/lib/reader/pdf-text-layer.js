// The words of a PDF page as boxes over its image, for a transparent, selectable text layer: one
// box per word, the union of its glyphs' boxes, in CSS pixels at the page's render scale, and a
// line break after each line so that a phrase running over two lines still has a space in it.
//
// Works on a MuPDF structured text made with "preserve-spans" (anything with its walk).

// Answers entries in reading order: { text, left, top, width, height } for a word (its text ends
// with a space when white space followed it on the line) and { lineBreak: true } at each line end.
// `origin` is the page bounds' left and top; words whose box has no area are left out.
export function textLayerItems(structuredText, scale, [originLeft, originTop]) {
  const items = [];
  let text = '';
  let box = null;

  const emit = (trailingSpace) => {
    if (text && box) {
      const width = (box.right - box.left) * scale;
      const height = (box.bottom - box.top) * scale;
      if (width > 0 && height > 0) {
        items.push({
          text: trailingSpace ? `${text} ` : text,
          left: (box.left - originLeft) * scale,
          top: (box.top - originTop) * scale,
          width,
          height,
        });
      }
    }
    text = '';
    box = null;
  };

  structuredText.walk({
    onChar(character, _origin, _font, _size, quad) {
      if (/^\s*$/.test(character)) {
        emit(true);
        return;
      }
      const xs = [quad[0], quad[2], quad[4], quad[6]];
      const ys = [quad[1], quad[3], quad[5], quad[7]];
      const glyph = { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) };
      box = box
        ? {
          left: Math.min(box.left, glyph.left),
          top: Math.min(box.top, glyph.top),
          right: Math.max(box.right, glyph.right),
          bottom: Math.max(box.bottom, glyph.bottom),
        }
        : glyph;
      text += character;
    },
    endLine() {
      emit(false);
      items.push({ lineBreak: true });
    },
  });
  return items;
}
