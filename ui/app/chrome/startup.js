// The page's start: the stored record is read at once; the start-up list runs once the bridge has
// copied the stored settings back into local storage, since its steps read settings and reach the
// host through the bridge. The bridge comes only after the MuPDF module has initialised, so the
// wait is for the bridge itself, with a time-out, never a fixed delay.

import { runStartupSteps } from '../../lib/chrome/startup-steps.js';
import { SETTINGS_WAIT_MS, waitForSettings } from '../../lib/chrome/settings-wait.js';
import { IS_HOSTED } from './host.js';
import { loadPersisted, restorePersisted } from './state-record.js';
import { keepSessionsAtPageEnd, loadSessions } from './reading-sessions.js';
import { loadWebFonts } from './web-fonts.js';
import { loadTabsFromStorage } from './open-tabs.js';
import { initStripSetting } from './reading-mode.js';
import { showResumptionCard } from './resumption-card.js';
import { maybeShowSampleOffer } from './sample-offer.js';
import { reopenAfterRestart } from './crash-restart.js';

// Started in this order, each without waiting for the one before. The steps of later sections are
// called by their global names.
const STARTUP_STEPS = [
  { name: 'loadWebFonts', run: loadWebFonts },
  { name: 'updateStorageUI', run: () => window.updateStorageUI() },
  { name: 'checkStorageHealth', run: () => window.checkStorageHealth() },
  { name: 'updateLibraryCount', run: () => window.updateLibraryCount() },
  { name: 'loadSessions', run: loadSessions },
  { name: 'keepSessionsAtPageEnd', run: keepSessionsAtPageEnd },
  { name: 'initStripSetting', run: initStripSetting },
  { name: 'loadTabsFromStorage', run: loadTabsFromStorage },
  { name: 'updateMenuState', run: () => window.updateMenuState() },
  { name: 'updateReadlistCount', run: () => window.updateReadlistCount() },
  { name: 'initTypeDrawer', run: () => window.initTypeDrawer() },
  { name: 'showResumptionCard', run: showResumptionCard },
  { name: 'maybeShowSampleOffer', run: maybeShowSampleOffer },
];

function restore() {
  try {
    restorePersisted();
  } catch (failure) {
    console.error('reading the restored settings failed:', failure);
  }
}

// After a time-out the page starts without the stored settings, but the record goes on holding its
// writes until they have come back, however late: a write made before would hide the stored lists
// from the copy and then replace them.
async function settleSettings() {
  const bridge = () => window.OrvelNative;
  const outcome = IS_HOSTED ? await waitForSettings(bridge) : 'not hosted';
  if (outcome !== 'timeout') {
    restore();
    return outcome;
  }
  console.warn(`the stored settings were not restored within ${SETTINGS_WAIT_MS} ms; starting without them and writing no annotations until they are`);
  waitForSettings(bridge, { timeoutMs: Infinity }).then(restore);
  return outcome;
}

loadPersisted();
// The stylesheet is linked from what local storage holds now, and again once it may hold more.
try {
  loadWebFonts();
} catch (failure) {
  console.error('linking the web fonts failed:', failure);
}

const settingsReady = settleSettings();
const reportFailure = (name, failure) => console.error(`start-up step ${name} failed:`, failure);
// A page loaded again after its process died reopens its book once the steps have settled, so that the
// tabs read at start and the resumption card do not undo it.
settingsReady
  .then(() => runStartupSteps(STARTUP_STEPS, reportFailure))
  .then(() => reopenAfterRestart())
  .catch((failure) => reportFailure('reopenAfterRestart', failure));

// Settles, with "ready", "timeout" or "not hosted", once the stored settings are in local storage and
// the record holds them, or once the wait for them has timed out; code that reads or writes settings
// at start waits for it.
export function whenSettingsReady() {
  return settingsReady;
}

Object.assign(window, { whenSettingsReady });
