// The app menu behind the header's menu button: opening and closing (also by a click beside it),
// its entries that close it after their action, the theme entry, and its keyboard: the arrows,
// Home and End move among the enabled entries, Escape closes it and gives the focus back to the
// button. The setting buttons' aria-checked follows their "active" class, whoever sets it.

import { nextTheme } from '../../lib/chrome/theme-cycle.js';
import { callFeature, tryFeature } from './features.js';

const byId = (id) => document.getElementById(id);
const ENTRY_SELECTOR = '[role="menuitem"], [role="menuitemradio"]';

export function isMenuOpen() {
  return Boolean(byId('app-menu')?.classList.contains('open'));
}

function usable(entry) {
  return !entry.disabled && !entry.closest('.disabled, [hidden]') && entry.getClientRects().length > 0;
}

function enabledEntries() {
  return [...byId('app-menu').querySelectorAll(ENTRY_SELECTOR)].filter(usable);
}

function setOpen(open) {
  byId('app-menu')?.classList.toggle('open', open);
  const button = byId('menu-btn');
  button?.classList.toggle('menu-open', open);
  button?.setAttribute('aria-expanded', String(open));
}

export function toggleMenu() {
  const open = !isMenuOpen();
  setOpen(open);
  tryFeature('updateMenuState');
  if (!open) return;
  tryFeature('updateStorageUI');
  enabledEntries()[0]?.focus();
}

// Leaves the focus where it is: the caller's next step decides it (a dialog opening, the button).
export function closeMenu() {
  setOpen(false);
}

// An entry that closes the menu after its action; a disabled entry never gets here.
export function runMenuEntry(name) {
  closeMenu();
  return callFeature(name);
}

export function cycleThemeFromMenu() {
  const next = nextTheme(document.documentElement.getAttribute('data-theme'));
  const swatches = document.querySelectorAll('.theme-opt');
  const result = callFeature('setTheme', next, swatches[['light', 'sepia', 'dark'].indexOf(next)] ?? null);
  tryFeature('updateMenuState');
  return result;
}

function moveFocus(event) {
  const entries = enabledEntries();
  if (!entries.length) return false;
  const at = entries.indexOf(document.activeElement);
  const last = entries.length - 1;
  let target;
  switch (event.key) {
    case 'ArrowDown': target = at < 0 || at === last ? 0 : at + 1; break;
    case 'ArrowUp': target = at <= 0 ? last : at - 1; break;
    case 'Home': target = 0; break;
    case 'End': target = last; break;
    default: return false;
  }
  entries[target].focus();
  return true;
}

// The menu's own keys never reach the page's key handler (no page turns under the open menu).
function onMenuKey(event) {
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    closeMenu();
    byId('menu-btn')?.focus();
    return;
  }
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    event.stopPropagation();
    return;
  }
  if (moveFocus(event)) {
    event.preventDefault();
    event.stopPropagation();
  }
}

function syncChecked(button) {
  button.setAttribute('aria-checked', String(button.classList.contains('active')));
}

// Disabled entries are announced as such and skipped by the arrows.
function syncDisabled(entry) {
  entry.setAttribute('aria-disabled', String(entry.disabled || Boolean(entry.closest('.disabled'))));
}

function watchEntries(menu) {
  const radios = menu.querySelectorAll('[role="menuitemradio"]');
  radios.forEach(syncChecked);
  menu.querySelectorAll(ENTRY_SELECTOR).forEach(syncDisabled);
  new MutationObserver((changes) => {
    for (const { target } of changes) {
      if (target.matches?.('[role="menuitemradio"]')) syncChecked(target);
      if (target.matches?.(ENTRY_SELECTOR)) syncDisabled(target);
      else target.querySelectorAll?.(ENTRY_SELECTOR).forEach(syncDisabled);
    }
  }).observe(menu, { subtree: true, attributes: true, attributeFilter: ['class', 'disabled'] });
}

function installMenu() {
  const menu = byId('app-menu');
  if (!menu) return;
  menu.addEventListener('keydown', onMenuKey);
  watchEntries(menu);
  document.addEventListener('click', (event) => {
    if (!isMenuOpen() || !(event.target instanceof Element)) return;
    if (event.target.closest('#app-menu, #menu-btn')) return;
    closeMenu();
  });
}

installMenu();

Object.assign(window, { toggleMenu, closeMenu, runMenuEntry, cycleThemeFromMenu });
