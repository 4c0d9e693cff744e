// Which stored highlights are painted on one page of the open book.

// Shorter texts would mark half the page.
const MIN_TEXT_LENGTH = 3;

function isEmpty(value) {
  return value === null || value === undefined || value === '';
}

// A highlight counts for the open book when it names no book, names this one, or when the open
// book has no key; for the page when it names no page, names this one, or when no page is given.
export function highlightsForPage(highlights, bookKey, pageNumber) {
  return (highlights ?? []).filter((highlight) =>
    (isEmpty(highlight?.bookKey) || isEmpty(bookKey) || highlight.bookKey === bookKey)
    && (isEmpty(highlight?.page) || isEmpty(pageNumber) || Number(highlight.page) === Number(pageNumber))
    && typeof highlight.text === 'string' && highlight.text.length >= MIN_TEXT_LENGTH);
}
