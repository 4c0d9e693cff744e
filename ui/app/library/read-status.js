// The reading status of each book: the pill on cards and rows, its menu, and the filter bar that
// shows the books of one status.

import { READ_STATUSES, READ_STATUS_META, knownStatus, pillText, statusMenuItems, statusToast } from '../../lib/library/read-status.js';
import { notify } from '../chrome/notifications.js';
import { tryFeature } from '../chrome/features.js';
import { libGet, libPut } from './library-storage.js';
import { renderLibrary } from './library-view.js';

const FILTER_BUTTONS = [['all', 'All'], ['want', '\ud83d\udccc To read'], ['reading', '\ud83d\udcd6 Reading'], ['read', '\u2713 Read']];

window._readStatusFilter = null;

function rerender() {
  return renderLibrary().catch((failure) => console.error('rendering the library failed:', failure));
}

export function buildStatusPill(record) {
  const status = knownStatus(record.readStatus);
  const pill = document.createElement('button');
  pill.type = 'button';
  pill.className = `lib-status-pill lib-status-${status ?? 'none'}`;
  pill.textContent = pillText(status);
  pill.title = 'Reading status \u2014 click to choose';
  pill.addEventListener('click', (event) => {
    event.stopPropagation();
    openReadStatusMenu(record.id, event);
  });
  return pill;
}

function closeStatusMenus() {
  document.querySelectorAll('.lib-status-menu').forEach((menu) => menu.remove());
}

async function chooseStatus(id, value) {
  try {
    const record = await libGet(id);
    if (!record) return;
    await libPut({ ...record, readStatus: value });
    await rerender();
    tryFeature('updateReadlistCount');
    notify(statusToast(value));
  } catch (failure) {
    console.error('storing the reading status failed:', failure);
  }
}

export async function openReadStatusMenu(id, event) {
  closeStatusMenus();
  const anchor = event?.currentTarget ?? event?.target;
  const record = await libGet(id);
  if (!record || !anchor?.getBoundingClientRect) return;
  const box = anchor.getBoundingClientRect();
  const menu = document.createElement('div');
  menu.className = 'lib-status-menu';
  menu.style.left = `${String(box.left)}px`;
  menu.style.top = `${String(box.bottom + 4)}px`;
  const done = () => {
    menu.remove();
    document.removeEventListener('click', outside, true);
    document.removeEventListener('keydown', escape, true);
  };
  const outside = (click) => {
    if (!menu.contains(click.target)) done();
  };
  const escape = (key) => {
    if (key.key === 'Escape') done();
  };
  for (const item of statusMenuItems(record.readStatus)) {
    const node = document.createElement('div');
    node.className = `lib-status-menu-item${item.active ? ' active' : ''}`;
    node.textContent = item.text;
    node.addEventListener('click', (click) => {
      click.stopPropagation();
      done();
      chooseStatus(id, item.value);
    });
    menu.append(node);
  }
  document.body.append(menu);
  setTimeout(() => {
    if (!menu.isConnected) return;
    document.addEventListener('click', outside, true);
    document.addEventListener('keydown', escape, true);
  }, 0);
}

export function setStatusFilter(status, button) {
  window._readStatusFilter = knownStatus(status);
  document.querySelectorAll('.lib-status-fbtn').forEach((node) => node.classList.remove('active'));
  (button ?? document.getElementById('lib-status-fbtn-all'))?.classList.add('active');
  return rerender();
}

// Built once: the bar keeps its buttons (and the active mark) across renders.
export function renderLibStatusFilter() {
  const bar = document.getElementById('lib-status-filter');
  if (!bar || bar.dataset.built) return;
  bar.dataset.built = '1';
  for (const [value, label] of FILTER_BUTTONS) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = `lib-status-fbtn-${value}`;
    button.className = `lib-status-fbtn${value === 'all' ? ' active' : ''}`;
    button.textContent = label;
    button.addEventListener('click', () => setStatusFilter(value === 'all' ? null : value, button));
    bar.append(button);
  }
}

Object.assign(window, { READ_STATUSES, READ_STATUS_META, buildStatusPill, openReadStatusMenu, setStatusFilter, renderLibStatusFilter });
