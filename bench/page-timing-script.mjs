// The page-timing helpers as a script that defines them in the reader's page as window.pageTiming,
// for the driver to run there (the page's own policy does not apply to scripts the driver runs).
import { readFileSync } from 'node:fs';

export const PAGE_TIMING_SCRIPT = `${readFileSync(new URL('./page-timing.js', import.meta.url), 'utf8').replaceAll('export ', '')}
window.pageTiming = { nextPaint, longestPause, timeKeysToPaint, until };`;

// A user opens a book a moment after the window shows, never within the first second; every reader
// measured gets that moment (the reader warms its engine up in it).
export const SETTLE_MS = 1500;
const SCRIPT_TIMEOUT_MS = 600_000;

// Opens the program's page for a timed run: long scripts allowed, MuPDF ready, start-up settled, and
// the timing helpers defined in the page.
export async function readyForTiming(app) {
  await app.open();
  await app.session.command('POST', '/timeouts', { script: SCRIPT_TIMEOUT_MS });
  await app.waitFor(() => document.documentElement.dataset.mupdf === 'ready', 60_000);
  await new Promise((settled) => setTimeout(settled, SETTLE_MS));
  await app.script(PAGE_TIMING_SCRIPT);
}
