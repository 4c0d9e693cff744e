// The list of open-book tabs: what a load, a close, a start and a book's library id do to it. Each
// operation answers a new list (the given one is never changed). A tab is { id, title, fileType }.

// The tab key of the open book: its library id, else the book id of its name and size; null while
// no book is open.
export function tabKey({ libId, fileName, size }, bookId) {
  if (libId) return libId;
  if (!fileName) return null;
  return bookId(fileName, size ?? 0);
}

// A loaded book: its tab takes the new title and type in its place, or is appended.
export function upsertTab(tabs, entry) {
  const at = tabs.findIndex((tab) => tab.id === entry.id);
  if (at === -1) return [...tabs, { ...entry }];
  return tabs.map((tab, index) => (index === at ? { ...entry } : tab));
}

// The ids to try, in order, once the tab at index has gone from the list (tabs is the list without
// it): its right neighbour, then each tab further right, then those to its left, nearest first.
export function reopenOrder(tabs, index) {
  const right = tabs.slice(index).map((tab) => tab.id);
  const left = tabs.slice(0, index).map((tab) => tab.id).reverse();
  return [...right, ...left];
}

// The open book's tab, registered under its file's key, takes the library id it has just been given.
// When the library book already has a tab, the two become one, in the earlier of the two places.
export function rekeyTab(tabs, fromId, toId) {
  if (!fromId || !toId || fromId === toId) return tabs;
  const from = tabs.findIndex((tab) => tab.id === fromId);
  if (from === -1) return tabs;
  const to = tabs.findIndex((tab) => tab.id === toId);
  const moved = { ...tabs[from], id: toId };
  if (to === -1) return tabs.map((tab, index) => (index === from ? moved : tab));
  const keep = Math.min(from, to);
  const drop = Math.max(from, to);
  return tabs.flatMap((tab, index) => (index === drop ? [] : index === keep ? [moved] : [tab]));
}

const isTabEntry = (value) => typeof value?.id === 'string' && value.id !== ''
  && typeof value.title === 'string' && (typeof value.fileType === 'string' || value.fileType === null);

// The stored list as it may be read back: anything that is not a list of tabs gives none, and one
// id never gives two tabs.
export function readTabList(value) {
  if (!Array.isArray(value)) return [];
  const seen = new Set();
  const tabs = [];
  for (const item of value) {
    if (!isTabEntry(item) || seen.has(item.id)) continue;
    seen.add(item.id);
    tabs.push({ id: item.id, title: item.title, fileType: item.fileType });
  }
  return tabs;
}

// At start only the library's books keep their tabs.
export function keepLibraryTabs(tabs, libraryIds) {
  const ids = new Set(libraryIds);
  return tabs.filter((tab) => ids.has(tab.id));
}
