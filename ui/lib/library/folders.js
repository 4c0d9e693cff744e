// Folder list changes and the placing of the move menu, worked out without the page.

const MENU_WIDTH_ROOM = 180;
const MENU_HEIGHT_ROOM = 200;

// The list after renaming a folder: the old name's place takes the new name, and a new name that is
// already listed stays at its first place only (the two folders merge).
export function renameInList(folders, oldName, newName) {
  const renamed = folders.map((name) => (name === oldName ? newName : name));
  return [...new Set(renamed)];
}

// The list with a name appended unless it is already there.
export function withFolder(folders, name) {
  return folders.includes(name) ? folders : [...folders, name];
}

// The move menu's top-left corner: at the pointer, kept inside the window.
export function menuPosition(x, y, windowWidth, windowHeight) {
  return { left: Math.min(x, windowWidth - MENU_WIDTH_ROOM), top: Math.min(y, windowHeight - MENU_HEIGHT_ROOM) };
}
