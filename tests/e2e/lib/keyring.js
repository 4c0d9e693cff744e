// A session bus of a run's own with an unlocked keyring daemon on it, the desktop's Secret Service.

import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

function firstLine(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    stream.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    stream.on('end', () => reject(new Error('the session bus printed no address')));
  });
}

function ownsSecrets(address) {
  try {
    const answer = execFileSync('dbus-send', ['--bus=' + address, '--print-reply', '--dest=org.freedesktop.DBus', '/',
      'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    return answer.includes('boolean true');
  } catch {
    return false;
  }
}

export async function startKeyring(root) {
  const data = join(root, 'keyring-data');
  const runtime = join(root, 'keyring-run');
  mkdirSync(data, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const env = { ...process.env, HOME: root, XDG_DATA_HOME: data, XDG_RUNTIME_DIR: runtime };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await firstLine(bus.stdout);
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: { ...env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: ['pipe', 'ignore', 'ignore'],
  });
  daemon.stdin.end('test');
  // Until the daemon owns the name, a call would have the bus start another one, locked.
  for (let check = 0; check < 200 && !ownsSecrets(address); check += 1) await sleep(50);
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    stop() {
      daemon.kill();
      bus.kill();
    },
  };
}
