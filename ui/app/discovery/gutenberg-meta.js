// Carries a downloaded catalogue book's title, author, id, subjects and cover into its library record.
import { fetchCoverDataUrl } from '../../lib/discovery/download-checks.js';
import { discoverySetting } from './discovery-settings.js';
import { libUpdate } from '../library/library-storage.js';
import { getSubjectList, saveSubjectList } from '../library/subject-list.js';
import { state } from '../chrome/state-record.js';
import { tryFeature } from '../chrome/features.js';

export function applyGutenbergMeta() {
  const meta = state._pendingGbMeta;
  if (!meta) return;
  // The metadata belongs to the download it was set for: another open book never takes it.
  if (meta.fileName !== state.fileName) {
    state._pendingGbMeta = null;
    return;
  }
  const id = state._libId;
  if (!id) return;
  state._pendingGbMeta = null;
  apply(id, meta).catch(() => {});
}

async function apply(id, meta) {
  // The page shows no remote image: the cover is stored as a data address fetched through the host.
  const cover = meta.cover ? await fetchCoverDataUrl(meta.cover, {
    fetch: (url, init) => window.fetch(url, init), serviceBase: discoverySetting('orvel_gutendex_url'),
  }) : '';
  await libUpdate(id, (record) => {
    const fields = {};
    if (meta.title) fields.title = meta.title;
    if (meta.author) fields.author = meta.author;
    if (meta.gutId) fields.gutId = meta.gutId;
    if (cover) fields.cover = cover;
    if (meta.subjects.length && !(Array.isArray(record.subjects) && record.subjects.length)) {
      fields.subjects = meta.subjects;
      const known = getSubjectList();
      saveSubjectList([...known, ...meta.subjects.filter((name) => !known.includes(name))]);
    }
    return fields;
  });
  tryFeature('renderLibrary');
}

Object.assign(window, { applyGutenbergMeta });
