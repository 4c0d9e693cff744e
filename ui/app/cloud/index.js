// The cloud sync script, loaded after the application script: links a drive and keeps the backup file
// in it in step. It reaches the host only through OrvelNative.

import { makeCloudSync } from '../../lib/cloud/cloud-sync.js';

const BRIDGE_CHECKS = 200;
const BRIDGE_CHECK_MS = 50;

const byId = (id) => document.getElementById(id);
const native = () => window.OrvelNative;

function fmtTime(ms) {
  return ms ? new Date(ms).toLocaleString() : '';
}

function setStatus(text, isError) {
  const line = byId('cloud-sync-status');
  if (!line) return;
  line.textContent = text;
  line.style.color = isError ? 'var(--rose)' : 'var(--ink4)';
}

const CONNECT_BUTTONS = { gdrive: 'cloud-gdrive-btn', onedrive: 'cloud-onedrive-btn' };

function paint({ active, syncing, providers }) {
  const section = byId('cloud-sync-section');
  if (!section) return;
  section.hidden = false;
  const linked = providers.find((provider) => provider.key === active);
  byId('cloud-sync-badge').textContent = linked ? `· ${linked.label}` : '';
  for (const provider of providers) {
    const button = byId(CONNECT_BUTTONS[provider.key]);
    button.hidden = Boolean(active);
    button.disabled = !provider.configured;
    button.style.opacity = provider.configured ? '' : '0.5';
    button.style.cursor = provider.configured ? '' : 'default';
    button.textContent = provider.configured ? `Connect ${provider.label}` : `${provider.label} (soon)`;
  }
  const syncButton = byId('cloud-sync-now-btn');
  syncButton.hidden = !active;
  syncButton.disabled = syncing;
  syncButton.textContent = syncing ? 'Syncing…' : 'Sync now';
  byId('cloud-disconnect-btn').hidden = !active;
}

const cloud = makeCloudSync({
  invoke: (command, args) => native().invoke(command, args),
  listen: (event, handler) => native().listen(event, handler),
  openUrl: (url) => native().openUrl(url),
  openStore: (file) => native().Store.load(file),
  fetch: (input, init) => window.fetch(input, init),
  crypto: window.crypto,
  setting: (name) => window.localStorage.getItem(name),
  now: () => Date.now(),
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  clearTimeout: (id) => window.clearTimeout(id),
  buildBackup: () => window.buildOrvelBackup(),
  applyBackup: (data) => window.applyOrvelData(data, { mode: 'sync' }),
  fmtTime,
  paint,
  setStatus,
  log: (...parts) => console.error(...parts),
});

// A slow bridge must not be taken for an unlinked drive.
async function whenNativeReady() {
  for (let check = 0; check < BRIDGE_CHECKS && !native()?.Store; check += 1)
    await new Promise((resolve) => setTimeout(resolve, BRIDGE_CHECK_MS));
  if (!native()?.Store) throw new Error('the host bridge did not appear');
  await Promise.resolve(native().preloadSettings).catch(() => {});
}

async function init() {
  try {
    await whenNativeReady();
    await cloud.start();
  } catch (failure) {
    console.error('cloud sync not started:', failure);
  }
}

Object.assign(window, {
  orvelCloudConnect: (key) => cloud.connect(key),
  orvelCloudDisconnect: () => cloud.disconnect(),
  orvelCloudSyncNow: () => cloud.syncNow(),
  orvelCloudScheduleSync: () => cloud.scheduleSync(),
  orvelCloudRefreshUI: () => cloud.refreshActive(),
});

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init, { once: true });
else init();
