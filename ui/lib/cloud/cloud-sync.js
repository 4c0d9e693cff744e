// The cloud sync engine: linking a drive by a browser sign-in, keeping its tokens fresh, and the
// pull-merge-push of the one backup file. Everything it touches comes in `deps`, so that it runs the
// same against the host and against the fakes of the tests.

import { FILE_NAME, FOLDER_NAME, makeGoogleDrive, makeOneDrive } from './drive-adapters.js';
import {
  consentAddress, exchangeForm, makePkce, needsRefresh, readTokenAnswer, refreshForm, tokenRecord,
} from './oauth-flow.js';
import { PROVIDERS, PROVIDER_KEYS, endpointProblem, isConfigured, providerConfig } from './providers.js';
import { reasonsText } from '../exchange/incoming-records.js';

export { FILE_NAME, FOLDER_NAME };
export const STORE_FILE = 'orvel-cloud.json';
export const DEBOUNCE_MS = 4000;
export const AUTH_TIMEOUT_MS = 300_000;
export const STARTUP_DELAY_MS = 1500;

const tokensKey = (key) => `tokens:${key}`;
const metaKey = (key) => `meta:${key}`;

// deps: { invoke, listen, openUrl, openStore, fetch, crypto, setting, now, setTimeout, clearTimeout,
// buildBackup, applyBackup, fmtTime, paint(view), setStatus(text, isError), log }
export function makeCloudSync(deps) {
  const adapters = {};
  let active = null;
  let syncing = false;
  let timer = null;
  let startupScheduled = false;
  let storeLoading = null;

  const configOf = (key) => providerConfig(PROVIDERS[key], deps.setting);

  // An endpoint that would carry tokens in the clear stops the sign-in or the sync before anything is sent.
  function usableConfig(key) {
    const config = configOf(key);
    const problem = endpointProblem(config);
    if (problem) throw new Error(problem);
    return config;
  }

  function adapterOf(key) {
    const { apiHost } = usableConfig(key);
    const cached = adapters[key];
    if (cached && cached.apiHost === apiHost) return cached.adapter;
    const make = key === 'gdrive' ? makeGoogleDrive : makeOneDrive;
    const adapter = make({ fetch: deps.fetch, apiHost, crypto: deps.crypto });
    adapters[key] = { apiHost, adapter };
    return adapter;
  }

  const store = () => (storeLoading ??= deps.openStore(STORE_FILE).catch((failure) => {
    storeLoading = null;
    throw failure;
  }));

  async function getMeta(key) {
    return (await (await store()).get(metaKey(key))) || {};
  }

  async function setMeta(key, fields) {
    const handle = await store();
    const current = (await handle.get(metaKey(key))) || {};
    await handle.set(metaKey(key), { ...current, ...fields });
    await handle.save();
  }

  async function readTokens(key) {
    const text = await deps.invoke('credential_read', { key: tokensKey(key) });
    return text ? JSON.parse(text) : null;
  }

  const writeTokens = (key, record) => deps.invoke('credential_write', { key: tokensKey(key), value: JSON.stringify(record) });

  function view() {
    return { active, syncing, providers: PROVIDER_KEYS.map((key) => ({ key, label: PROVIDERS[key].label, configured: isConfigured(configOf(key)) })) };
  }
  const repaint = () => deps.paint(view());

  async function authorize(key, config) {
    const port = await deps.invoke('oauth_loopback_start');
    const redirectUri = `http://${PROVIDERS[key].redirectHost}:${port}`;
    const { verifier, challenge, state } = await makePkce(deps.crypto);
    let settle;
    const settled = new Promise((resolve, reject) => { settle = { resolve, reject }; });
    let unlisten = null;
    let done = false;
    const finish = (outcome) => {
      if (done) return;
      done = true;
      deps.clearTimeout(timeout);
      unlisten?.();
      outcome();
    };
    const timeout = deps.setTimeout(() => finish(() => settle.reject(new Error('Sign-in timed out'))), AUTH_TIMEOUT_MS);
    try {
      unlisten = await deps.listen('oauth-code', ({ payload }) => finish(() => {
        if (payload.error) settle.reject(new Error(payload.error));
        else if (payload.state !== state) settle.reject(new Error('OAuth state mismatch'));
        else if (!payload.code) settle.reject(new Error('No authorization code returned'));
        else settle.resolve({ code: payload.code, redirectUri, verifier });
      }));
      if (done) unlisten();
      await deps.openUrl(consentAddress(config, { redirectUri, challenge, state }));
    } catch (failure) {
      finish(() => settle.reject(failure));
    }
    return settled;
  }

  async function tokenRequest(config, form) {
    return readTokenAnswer(await deps.invoke('oauth_token_request', { url: config.tokenUrl, form }));
  }

  async function refreshToken(key) {
    const stored = await readTokens(key);
    if (!stored?.refresh_token) throw new Error('Not linked');
    const config = usableConfig(key);
    const answer = await tokenRequest(config, refreshForm(PROVIDERS[key], config, stored.refresh_token));
    const record = tokenRecord(answer, deps.now(), stored);
    await writeTokens(key, record);
    return record;
  }

  async function validToken(key) {
    let record = await readTokens(key);
    if (!record) throw new Error('Not linked');
    if (needsRefresh(record, deps.now())) record = await refreshToken(key);
    return record.access_token;
  }

  // Answers the merge's counts, or null when the drive holds no file yet.
  async function pull(key) {
    const adapter = adapterOf(key);
    const found = await adapter.find(await validToken(key));
    if (!found) return null;
    const text = await adapter.download(await validToken(key), found.id);
    const data = JSON.parse(text);
    if (!data || data._orvel !== true) throw new Error('Remote file is not a valid .orvel backup');
    const counts = await deps.applyBackup(data);
    await setMeta(key, { fileId: found.id, remoteModified: found.modifiedTime, lastSync: deps.now() });
    return counts;
  }

  async function push(key) {
    const adapter = adapterOf(key);
    const text = JSON.stringify(await deps.buildBackup(), null, 2);
    const found = await adapter.find(await validToken(key));
    if (found && adapter.relocate) await adapter.relocate(await validToken(key), found);
    const written = found
      ? await adapter.update(await validToken(key), found.id, text)
      : await adapter.create(await validToken(key), text);
    await setMeta(key, { fileId: written.id, remoteModified: written.modifiedTime, lastSync: deps.now() });
  }

  async function syncNow(key = active) {
    if (!key || syncing) return;
    syncing = true;
    repaint();
    deps.setStatus('Syncing…', false);
    try {
      const counts = await pull(key);
      await push(key);
      const synced = `✓ Synced ${deps.fmtTime((await getMeta(key)).lastSync)}`;
      if (counts?.notStored > 0) deps.setStatus(`${synced} — ${counts.notStored} not stored: ${reasonsText(counts.reasons ?? [])}`, true);
      else deps.setStatus(synced, false);
    } catch (failure) {
      deps.log('cloud sync failed:', failure);
      deps.setStatus(`Sync failed: ${failure?.message ?? failure}`, true);
    } finally {
      syncing = false;
      repaint();
    }
  }

  function scheduleSync() {
    if (!active) return;
    deps.clearTimeout(timer);
    timer = deps.setTimeout(() => {
      timer = null;
      if (active) syncNow(active);
    }, DEBOUNCE_MS);
  }

  async function connect(key) {
    const provider = PROVIDERS[key];
    if (!provider) return;
    try {
      deps.setStatus(`Opening ${provider.label} sign-in…`, false);
      const config = usableConfig(key);
      const signedIn = await authorize(key, config);
      deps.setStatus('Finishing sign-in…', false);
      const answer = await tokenRequest(config, exchangeForm(provider, config, signedIn));
      await writeTokens(key, tokenRecord(answer, deps.now()));
      active = key;
      repaint();
    } catch (failure) {
      deps.log(`linking ${provider.label} failed:`, failure);
      deps.setStatus(`Could not link ${provider.label}: ${failure?.message ?? failure}`, true);
      return;
    }
    await syncNow(key);
  }

  async function disconnect(key = active) {
    if (!key) return;
    await deps.invoke('credential_delete', { key: tokensKey(key) }).catch(() => {});
    try {
      const handle = await store();
      await handle.delete(metaKey(key));
      await handle.save();
    } catch {
      // The metadata only dates the last sync; a link without tokens is gone either way.
    }
    adapters[key]?.adapter.forget();
    if (key === active) active = null;
    deps.setStatus('Not linked', false);
    repaint();
  }

  async function refreshActive() {
    try {
      let found = null;
      for (const key of PROVIDER_KEYS) {
        if (!isConfigured(configOf(key))) continue;
        if ((await readTokens(key))?.refresh_token) {
          found = key;
          break;
        }
      }
      active = found;
    } catch (failure) {
      deps.log('the cloud link could not be read:', failure);
      deps.setStatus(`Cloud sync unavailable: ${failure?.message ?? failure}`, true);
    }
    repaint();
    if (active) {
      const meta = await getMeta(active).catch(() => ({}));
      deps.setStatus(meta.lastSync ? `Last synced ${deps.fmtTime(meta.lastSync)}` : 'Linked — not yet synced', false);
    }
    return active;
  }

  async function start() {
    const key = await refreshActive();
    if (key && !startupScheduled) {
      startupScheduled = true;
      deps.setTimeout(() => syncNow(), STARTUP_DELAY_MS);
    }
  }

  return { connect, disconnect, syncNow, scheduleSync, refreshActive, start, validToken, view };
}
