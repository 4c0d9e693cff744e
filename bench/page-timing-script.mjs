// The page-timing helpers as a script that defines them in the reader's page as window.pageTiming,
// for the driver to run there (the page's own policy does not apply to scripts the driver runs).
import { readFileSync } from 'node:fs';

export const PAGE_TIMING_SCRIPT = `${readFileSync(new URL('./page-timing.js', import.meta.url), 'utf8').replaceAll('export ', '')}
window.pageTiming = { nextPaint, longestPause };`;
