// A sync of a large backup through the fake drive in the real program (pull, merge, push in 5 MiB
// pieces), beside one plain upload of the same bytes by the routed fetch in the same run. Prints
// figures; asserts nothing.
//   node bench/cloud-sync.mjs [MiB] [runs]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { startKeyring } from '../tests/e2e/lib/keyring.js';
import { startFakeDrives } from '../tests/fakes/fake-drives.mjs';
import { median, mib, peakMemory, resetPeaks } from './process-memory.mjs';

const size = Number(process.argv[2] ?? 20) * 1024 * 1024;
const runs = Number(process.argv[3] ?? 3);
const TOKEN = 'bench-access';

const root = mkdtempSync(join(tmpdir(), 'orvel-bench-cloud-'));
const keyring = await startKeyring(root);
const drives = await startFakeDrives({ tokens: new Set([TOKEN]) });
const app = await launch({ env: keyring.env });
try {
  await app.open();
  await app.waitFor(() => window.OrvelNative && typeof window.orvelCloudSyncNow === 'function', 60_000);
  await app.script(() => window.whenSettingsReady());
  await app.script(async (apiHost, token, bytes) => {
    localStorage.setItem('orvel_gdrive_client_id', 'bench-client');
    localStorage.setItem('orvel_gdrive_api_host', apiHost);
    await window.OrvelNative.invoke('credential_write', {
      key: 'tokens:gdrive', value: JSON.stringify({ access_token: token, refresh_token: 'r', expires_at: Date.now() + 86_400_000 }),
    });
    await window.orvelCloudRefreshUI();
    // The backup is the size asked for: one padding member beside the empty library's own.
    const real = window.buildOrvelBackup;
    window.buildOrvelBackup = async () => ({ ...(await real()), padding: 'x'.repeat(bytes) });
    window.__benchBody = 'x'.repeat(bytes);
  }, drives.origin, TOKEN, size);

  const STEPS = {
    sync: (_address, done) => {
      const started = performance.now();
      window.orvelCloudSyncNow().then(() => {
        const status = document.getElementById('cloud-sync-status').textContent;
        done(status.startsWith('✓') ? performance.now() - started : `failed: ${status}`);
      });
    },
    upload: (address, done) => {
      const started = performance.now();
      fetch(address, { method: 'POST', body: window.__benchBody }).then((r) => r.text())
        .then(() => done(performance.now() - started), (e) => done(`failed: ${e}`));
    },
  };
  const figures = { sync: [], upload: [] };
  const peaks = { sync: 0, upload: 0 };
  for (let run = 0; run < runs; run += 1) {
    for (const step of ['upload', 'sync']) {
      resetPeaks(peakMemory(app.pid()).map((p) => p.pid));
      figures[step].push(await app.asyncScript(STEPS[step], `${drives.origin}/bench-upload`));
      const total = peakMemory(app.pid()).reduce((sum, p) => sum + p.peakBytes, 0);
      peaks[step] = Math.max(peaks[step], total);
    }
  }
  for (const [step, values] of Object.entries(figures)) {
    const failed = values.find((ms) => typeof ms === 'string');
    console.log(failed ? `${step}: ${failed}` : `${step} of ${mib(size)}: median ${median(values).toFixed(0)} ms over ${runs} runs; peak memory of all processes ${mib(peaks[step])}`);
  }
  console.log(`sync (download, merge, chunked upload) / one plain upload: ${(median(figures.sync) / median(figures.upload)).toFixed(2)}× (target at most 1.3×)`);
} finally {
  await app.close();
  await drives.close();
  keyring.stop();
  rmSync(root, { recursive: true, force: true });
}
process.exit(0);
