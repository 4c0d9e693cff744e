// The help guide's way to the backup dialog (the guide itself is static markup).

import { callFeature } from './features.js';

export function openBackupFromHelp() {
  callFeature('closeOrvelHelp');
  callFeature('openOrvelBackup');
}

Object.assign(window, { openBackupFromHelp });
