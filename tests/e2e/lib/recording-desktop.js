// The system's default handlers, replaced as a desktop replaces them: a desktop entry made the default
// in mimeapps.list for the given URL schemes, running a script that writes what it was given to a log.
// Pass `env` to launch(); read what was opened with opened().

import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export function recordingDesktop(root, schemes = ['https']) {
  const data = join(root, 'data');
  const config = join(root, 'config');
  mkdirSync(join(data, 'applications'), { recursive: true });
  mkdirSync(config, { recursive: true });
  const log = join(root, 'opened.log');
  const handler = join(root, 'handler');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(handler, 0o755);
  const types = schemes.map((scheme) => `x-scheme-handler/${scheme}`);
  writeFileSync(join(data, 'applications', 'e2e-handler.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${handler} %u\nMimeType=${types.join(';')};\nNoDisplay=true\n`);
  writeFileSync(join(config, 'mimeapps.list'), `[Default Applications]\n${types.map((type) => `${type}=e2e-handler.desktop\n`).join('')}`);
  return {
    env: { XDG_DATA_DIRS: `${data}:/usr/local/share:/usr/share`, XDG_CONFIG_HOME: config },
    log,
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}
