// The text that a PDF page's annotations and form fields show (free-text notes, filled fields,
// list boxes, stamps with words): not part of the page's own content, so the engine's text of the
// page leaves it out. Each one's text is its appearance's text, or where the appearance has none
// its contents (an annotation) or its value (a text or choice field). Works on a MuPDF page (its
// getAnnotations and getWidgets) and frees everything it makes.

// Annotations whose text is no words on the page: a popup repeats its parent's contents, a link
// has none of its own.
const SILENT_TYPES = new Set(['Popup', 'Link']);
const SILENT_FIELDS = new Set(['checkbox', 'radiobutton', 'signature']);
const VALUE_FIELDS = new Set(['text', 'combobox', 'listbox']);
// Flags of an annotation that is not shown: Hidden and NoView.
const NOT_SHOWN = (1 << 1) | (1 << 5);

const clean = (text) => String(text ?? '').replace(/\s+/g, ' ').trim();

function shownAnnotations(page) {
  const annotations = (page.getAnnotations?.() ?? []).filter((annotation) => !SILENT_TYPES.has(annotation.getType()));
  const widgets = (page.getWidgets?.() ?? []).filter((widget) => !SILENT_FIELDS.has(widget.getFieldType()));
  return [...annotations.map((item) => ({ item, widget: false })), ...widgets.map((item) => ({ item, widget: true }))]
    .filter(({ item }) => !(item.getFlags() & NOT_SHOWN));
}

// Calls `visit({ text, structured, bounds })` for each annotation and field with text, in the page's
// order: structured is its appearance's structured text (made with `options`, freed after the visit)
// when the appearance has words, else null, and then text is the contents or the value; bounds is
// its rectangle [left, top, right, bottom]. A page that is no PDF page has none.
export function visitAnnotationTexts(page, visit, options = '') {
  for (const { item, widget } of shownAnnotations(page)) {
    let list = null;
    let structured = null;
    try {
      list = item.toDisplayList();
      structured = list.toStructuredText(options);
      const shown = clean(structured.asText());
      if (shown) {
        visit({ text: shown, structured, bounds: item.getBounds() });
        continue;
      }
      const own = widget ? (VALUE_FIELDS.has(item.getFieldType()) ? clean(item.getValue()) : '') : clean(item.getContents());
      if (own) visit({ text: own, structured: null, bounds: item.getBounds() });
    } catch {
      // An annotation that cannot be read adds nothing; the page's own text stands.
    } finally {
      structured?.destroy();
      list?.destroy();
    }
  }
}

// The annotations' and fields' text of a page, each on its own line ('' without any).
export function annotationText(page) {
  let text = '';
  visitAnnotationTexts(page, ({ text: shown }) => {
    text += `${shown}\n`;
  });
  return text;
}
