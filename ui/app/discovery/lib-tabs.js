// The library modal's four tabs: the library itself, the catalogue, research papers and Saved.
import { tryFeature } from '../chrome/features.js';

const PANELS = { gutenberg: 'gutenberg-panel', research: 'research-panel', readlist: 'readlist-panel' };
const TAB_BUTTONS = { local: 'lib-tab-local', gutenberg: 'lib-tab-gutenberg', research: 'lib-tab-research', readlist: 'lib-tab-readlist' };
const LIBRARY_PARTS = ['.lib-toolbar', '#lib-status-filter', '.lib-body', '.lib-footer'];

window._gbActiveTab = 'local';
const byId = (id) => document.getElementById(id);

function showLibraryParts(shown) {
  for (const selector of LIBRARY_PARTS) for (const node of document.querySelectorAll(selector)) node.style.display = shown ? '' : 'none';
  const filter = byId('lib-filter-bar');
  if (filter) filter.style.display = shown && window._subjectFilterVisible ? '' : 'none';
}

export function switchLibTab(tab) {
  window._gbActiveTab = tab in PANELS ? tab : 'local';
  for (const id of Object.values(TAB_BUTTONS)) byId(id)?.classList.remove('active');
  for (const id of Object.values(PANELS)) {
    const panel = byId(id);
    if (panel) panel.style.display = 'none';
  }
  const active = window._gbActiveTab;
  byId(TAB_BUTTONS[active])?.classList.add('active');
  if (active === 'local') {
    showLibraryParts(true);
    return;
  }
  showLibraryParts(false);
  byId(PANELS[active]).style.display = 'flex';
  if (active === 'gutenberg' && !window._gbCurrentUrl) tryFeature('gutenbergPopular', byId('gb-pill-popular'));
  if (active === 'research' && !byId('research-results')?.childElementCount) tryFeature('researchBrowse', 'recent', byId('rp-recent'));
  if (active === 'readlist') tryFeature('renderReadingList');
}

Object.assign(window, { switchLibTab });
