// The side panels: the contents sidebar and the analysis panel with its tabs.

import { tryFeature } from './features.js';
import { state } from './state-record.js';

// At this width and below the analysis panel is an overlay (the stylesheet hides it otherwise).
const NARROW_WINDOW_MAX = 900;
// The chapter chart is drawn at the panel's width once the panel or its tab has been laid out.
const CHART_AFTER_SHOW_MS = 100;
const CHART_AFTER_TAB_MS = 50;

function redrawChapterChartIn(ms) {
  setTimeout(() => tryFeature('renderChapterChart'), ms);
}

export const PANEL_TABS = Object.freeze(['overview', 'themes', 'words', 'entities', 'notes']);

export function toggleSidebar() {
  state.sidebarOpen = !state.sidebarOpen;
  document.getElementById('sidebar')?.classList.toggle('collapsed', !state.sidebarOpen);
  const button = document.getElementById('hamburger-btn');
  if (button) {
    button.setAttribute('aria-pressed', String(state.sidebarOpen));
    button.classList.toggle('active', state.sidebarOpen);
  }
}

export function togglePanel() {
  const panel = document.getElementById('panel');
  if (window.innerWidth <= NARROW_WINDOW_MAX) {
    if (panel?.classList.toggle('panel-mobile-open')) redrawChapterChartIn(CHART_AFTER_SHOW_MS);
    return;
  }
  state.panelOpen = !state.panelOpen;
  panel?.classList.toggle('collapsed', !state.panelOpen);
  if (state.panelOpen) redrawChapterChartIn(CHART_AFTER_SHOW_MS);
}

// Shows one tab of the analysis panel and marks its button. Without a button (a call from the
// palette, say) the tab's own button is marked, so the tab row never shows a stale choice.
export function switchPTab(name, tabButton) {
  for (const tab of PANEL_TABS) {
    const body = document.getElementById(`ptab-${tab}`);
    if (body) body.hidden = tab !== name;
  }
  for (const other of document.querySelectorAll('.ptab')) other.classList.remove('active');
  const marked = tabButton ?? document.querySelector(`.ptab[data-tab="${PANEL_TABS.includes(name) ? name : ''}"]`);
  marked?.classList.add('active');
  if (name === 'themes') tryFeature('renderThemesPanel');
  if (name === 'notes') tryFeature('renderNotesPanel');
  if (name === 'overview') redrawChapterChartIn(CHART_AFTER_TAB_MS);
}

Object.assign(window, { toggleSidebar, togglePanel, switchPTab });
