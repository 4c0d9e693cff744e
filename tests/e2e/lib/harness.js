// Runs the real program under Xvfb, driven by WebKitWebDriver, each run in a temporary HOME.
//
// The driver starts a small shell script in place of the program; the script starts the program as
// its child and writes down its pid and its exit status, which the driver alone would never show.
// The driver, the script, the program and the program's web processes share one process group,
// which is killed as a whole when a run ends, so no test leaves a process behind.
//
// ORVEL_E2E_BINARY points the runs at another build; ORVEL_E2E_KEEP=1 keeps every run's home
// (the homes of failed runs are always kept, and their paths printed).

import { spawn, execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, openSync, closeSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { WebDriverSession, driverStatus } from './webdriver.js';
import { closeAsWindowManager } from './x11.js';

const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

export const ORVEL_BINARY = process.env.ORVEL_E2E_BINARY || join(REPO_ROOT, 'build/orvel');
export const APP_URL = 'orvel://app/index.html';

const DRIVER_START_TIMEOUT_MS = 10_000;
const EXIT_TIMEOUT_MS = 10_000;
const LOG_TAIL_LINES = 60;
const ENGINE_SETTLE_MS = 30_000;

const run = promisify(execFile);

// Everything still alive when the test process ends, for the last-resort cleanup below.
const liveApps = new Set();
const homesToRemove = new Set();
let sharedDisplay = null;
let displayStarting = null;

function isAlive(pid) {
  try {
    // A zombie still answers kill(0) but has ended: look at its state too.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

function groupMembers(pgid) {
  const members = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (fields[0] !== 'Z' && Number(fields[2]) === pgid) members.push(Number(entry));
    } catch {
      // The process ended while the list was read.
    }
  }
  return members;
}

function signalGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
  } catch {
    // The group is already gone.
  }
}

async function waitUntil(check, timeoutMs, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() >= deadline) return value;
    await sleep(intervalMs);
  }
}

function cleanUpNow() {
  for (const app of liveApps) app.killNow();
  sharedDisplay?.killNow();
  if (!process.env.ORVEL_E2E_KEEP) {
    for (const home of homesToRemove) rmSync(home, { recursive: true, force: true });
  }
}

process.on('exit', cleanUpNow);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    cleanUpNow();
    process.kill(process.pid, signal);
  });
}

// An Xvfb of our own, on a display number it picks itself.
async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  xvfb.stderr.on('data', (chunk) => { stderr += chunk; });
  const number = await new Promise((resolveNumber, reject) => {
    let out = '';
    xvfb.stdio[3].on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolveNumber(out.trim());
    });
    xvfb.once('error', reject);
    xvfb.once('exit', (code, signal) => reject(new Error(`Xvfb ended (${code ?? signal}) before it reported a display: ${stderr.trim()}`)));
  });
  xvfb.stdio[3].destroy();
  xvfb.stderr.destroy();
  xvfb.unref();
  return {
    name: `:${number}`,
    killNow() {
      if (xvfb.exitCode === null && xvfb.signalCode === null) xvfb.kill('SIGKILL');
    },
  };
}

// One display serves every run of a test file (each test file is its own process).
async function display() {
  displayStarting ??= startDisplay();
  sharedDisplay = await displayStarting;
  return sharedDisplay;
}

async function freeLoopbackPort() {
  const server = createServer();
  await new Promise((ready, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', ready);
  });
  const { port } = server.address();
  await new Promise((closed) => server.close(closed));
  return port;
}

function createHome() {
  const home = mkdtempSync(join(tmpdir(), 'orvel-e2e-'));
  homesToRemove.add(home);
  for (const dir of ['.local/share', '.local/state', '.config', '.cache', 'e2e']) {
    mkdirSync(join(home, dir), { recursive: true });
  }
  mkdirSync(join(home, 'runtime'), { mode: 0o700 });
  return home;
}

function environment(home, displayName, extra) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_STATE_HOME: join(home, '.local/state'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
    DISPLAY: displayName,
    GDK_BACKEND: 'x11',
    // GTK would look for an accessibility bus, which the runs do not have, and warn.
    NO_AT_BRIDGE: '1',
    ORVEL_CONSOLE: '1',
    ...extra,
  };
  // The runs must not reach the developer's own desktop session; a test may give one a bus of its own.
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return { ...env, ...extra };
}

function quote(text) {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

function writeLauncher(path, binary, pidFile, statusFile, inspectorFile) {
  // The program's own stdout goes to a file and would be block-buffered: stdbuf makes it
  // line-buffered, so the log is complete up to the moment a test fails, not only once the
  // program ends. (The page's console lines come through unbuffered either way.)
  // Signals the driver sends to the script are passed on, so the program ends with it.
  // The address of the inspector server the driver gave the program is written down, so that a
  // second driver can attach to the same program.
  writeFileSync(path, `#!/bin/sh
trap 'kill -TERM "$child" 2>/dev/null' HUP INT TERM
printf '%s' "$WEBKIT_INSPECTOR_SERVER" > ${quote(inspectorFile)}
stdbuf -oL -eL ${quote(binary)} "$@" &
child=$!
echo "$child" > ${quote(pidFile)}
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" > ${quote(statusFile)}
exit "$status"
`, { mode: 0o755 });
}

class App {
  #pidFile;
  #statusFile;
  #inspectorFile;
  #driver;
  #env;
  // Drivers attached later to the same program (each in a process group of its own).
  #attachedDrivers = [];
  #closed = false;
  #pageOpened = false;

  constructor({ home, logPath, pidFile, statusFile, inspectorFile, driver, env, displayName }) {
    this.home = home;
    this.logPath = logPath;
    this.displayName = displayName;
    this.session = null;
    this.#pidFile = pidFile;
    this.#statusFile = statusFile;
    this.#inspectorFile = inspectorFile;
    this.#driver = driver;
    this.#env = env;
  }

  // WebKitWebDriver drops its session when the page's web process dies, whatever the program does.
  // A second driver attached to the running program through its inspector server drives the same
  // window again; the page is found once it answers scripts.
  async reattach() {
    const target = readFileSync(this.#inspectorFile, 'utf8').trim();
    if (!target) throw new Error('the program was started without an inspector server address');
    const { driver, baseUrl } = await startDriver(this.#env, this.logPath, [`--target=${target}`]);
    this.#attachedDrivers.push(driver);
    this.session = await WebDriverSession.create(baseUrl, {});
    return this.session;
  }

  // The pids of the program's web processes (the page's, and any other the engine runs).
  webProcesses() {
    return this.processes().filter((pid) => {
      try {
        // (Its comm is cut to 15 characters: the program's path is read instead.)
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].endsWith('/WebKitWebProcess');
      } catch {
        return false;
      }
    });
  }

  // The page is not loaded by the program itself in automation mode. A page already open is left only
  // once its engine has started: WebKit's web process spins for good when a document goes away while
  // its WebAssembly module is still compiling.
  async open(url = APP_URL) {
    if (this.#pageOpened) await this.#engineSettled();
    this.#pageOpened = true;
    return this.session.navigate(url);
  }

  // Waits until the app page's engine is ready, or the window shows no app page; goes on after a while when no engine comes.
  async #engineSettled() {
    await waitUntil(() => this.script(() => !location.href.startsWith('orvel://app/')
      || document.documentElement.dataset.mupdf === 'ready').catch(() => false), ENGINE_SETTLE_MS, 100);
  }

  script(script, ...args) {
    return this.session.executeScript(script, args);
  }

  asyncScript(script, ...args) {
    return this.session.executeAsyncScript(script, args);
  }

  // A PNG of the page. WebKit answers a screenshot after the page's next presentation, and a page
  // that composites no layers (the program's choice without a GPU) presents nothing while nothing
  // in it changes: an invisible dot changes every frame until the screenshot is taken.
  async screenshot() {
    await this.script(() => {
      const dot = document.createElement('div');
      dot.id = 'e2e-screenshot-dot';
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;pointer-events:none';
      document.documentElement.append(dot);
      const change = () => {
        if (!dot.isConnected) return;
        dot.style.opacity = dot.style.opacity === '0' ? '0.001' : '0';
        requestAnimationFrame(change);
      };
      requestAnimationFrame(change);
    });
    try {
      return await this.session.screenshot();
    } finally {
      await this.script(() => document.getElementById('e2e-screenshot-dot')?.remove());
    }
  }

  // Polls a page script (called with args) until it answers something truthy, and answers that; a
  // script that fails (the page still loading, say) is asked again.
  async waitFor(predicate, timeoutMs = 10_000, ...args) {
    let lastError = null;
    const value = await waitUntil(async () => {
      try {
        return await this.script(predicate, ...args);
      } catch (err) {
        lastError = err;
        return undefined;
      }
    }, timeoutMs, 100);
    if (value) return value;
    throw new Error(`waitFor: still ${JSON.stringify(value)} after ${timeoutMs} ms${lastError ? ` (last error: ${lastError.message})` : ''}: ${predicate}`);
  }

  // The environment the program runs in, for a test that starts the binary again as the desktop does.
  get env() {
    return this.#env;
  }

  // The program's own pid (not the launcher script's).
  pid() {
    return Number(readFileSync(this.#pidFile, 'utf8'));
  }

  isRunning() {
    return isAlive(this.pid());
  }

  // Answers the program's exit status once it has ended: a number, or a signal number + 128
  // (as a shell reports it); throws when it does not end in time.
  async waitForExit(timeoutMs = EXIT_TIMEOUT_MS) {
    const ended = await waitUntil(() => existsSync(this.#statusFile) || !this.isRunning(), timeoutMs);
    if (!ended) throw new Error(`the program (pid ${this.pid()}) is still running after ${timeoutMs} ms`);
    const status = await waitUntil(() => existsSync(this.#statusFile), 1_000);
    return status ? Number(readFileSync(this.#statusFile, 'utf8')) : null;
  }

  // Closes the window as the user's click on its close button does, through the window system (the
  // program's delete event, not the driver's close); answers the program's exit status. The driver's
  // session ends with the window.
  async closeWindowAsUser(title = 'Orvel') {
    const windows = await topLevelWindows(this, title);
    if (windows.length !== 1) throw new Error(`expected one window titled ${title}, found ${windows.length}`);
    await closeAsWindowManager(this.displayName, windows[0].id);
    const status = await this.waitForExit();
    this.session = null;
    return status;
  }

  // Closes the window as the user would; the session ends with the last window.
  async closeWindow() {
    const handles = await this.session.closeWindow();
    if (handles.length === 0) this.session = null;
    return handles;
  }

  log() {
    return existsSync(this.logPath) ? readFileSync(this.logPath, 'utf8') : '';
  }

  logTail(lines = LOG_TAIL_LINES) {
    return this.log().split('\n').slice(-lines - 1).join('\n');
  }

  // For a failed test: keeps the home for a look and prints the end of the run's log.
  reportFailure(testName) {
    homesToRemove.delete(this.home);
    process.stderr.write(`--- ${testName}: last lines of ${this.logPath} ---\n${this.logTail()}\n--- end of log ---\n`);
  }

  // Ends the run: closes the window if it is still open (so the program ends normally and writes
  // what it holds), deletes the session, stops the driver and kills whatever is left of the group.
  async close() {
    if (this.#closed) return;
    this.#closed = true;
    try {
      if (this.session) {
        await this.closeWindow().catch(() => {});
        // The window goes once its page has finished its writes, which can be after the driver has
        // answered: a session deleted meanwhile would end the program before it has closed.
        if (this.session && await this.waitForExit().then(() => true, () => false)) this.session = null;
        await this.session?.delete().catch(() => {});
        this.session = null;
      }
      const ended = existsSync(this.#pidFile) && await this.waitForExit().then(() => true, () => false);
      if (ended) {
        // WebKit's network process outlives the program by some tens of milliseconds while it
        // writes local storage to disk: killing it then loses the last writes.
        await waitUntil(() => this.processes().every((pid) => pid === this.#driver.pid), EXIT_TIMEOUT_MS);
      }
    } finally {
      await this.stopDriver();
    }
  }

  async stopDriver() {
    const groups = [this.#driver, ...this.#attachedDrivers].map((driver) => driver.pid);
    const left = () => groups.flatMap(groupMembers);
    for (const group of groups) signalGroup(group, 'SIGTERM');
    const gone = await waitUntil(() => left().length === 0, 5_000);
    if (!gone) {
      for (const group of groups) signalGroup(group, 'SIGKILL');
      await waitUntil(() => left().length === 0, 5_000);
    }
    liveApps.delete(this);
  }

  // The processes of the run (driver, program, web processes) still alive.
  processes() {
    return groupMembers(this.#driver.pid);
  }

  killNow() {
    for (const driver of [this.#driver, ...this.#attachedDrivers]) signalGroup(driver.pid, 'SIGKILL');
  }
}

async function startDriver(env, logPath, extraArgs = []) {
  const port = await freeLoopbackPort();
  const logFd = openSync(logPath, 'a');
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', ...extraArgs], {
    env,
    // The program inherits these: its console lines land in the run's log beside the driver's.
    stdio: ['ignore', logFd, logFd],
    // Its own process group, which the program and its web processes join.
    detached: true,
  });
  closeSync(logFd);
  // A run a test forgot to close must not keep the test process alive: the exit handler kills it.
  driver.unref();
  const spawned = new Promise((ok, fail) => {
    driver.once('spawn', ok);
    driver.once('error', fail);
  });
  await spawned;
  const baseUrl = `http://127.0.0.1:${port}`;
  const ready = await waitUntil(async () => {
    if (driver.exitCode !== null) return 'ended';
    return driverStatus(baseUrl).then((status) => status.ready && 'ready', () => false);
  }, DRIVER_START_TIMEOUT_MS);
  if (ready !== 'ready') {
    signalGroup(driver.pid, 'SIGKILL');
    throw new Error(`WebKitWebDriver did not start (${ready || 'no answer'}); see ${logPath}`);
  }
  return { driver, baseUrl };
}

// Starts the program with the given arguments under the driver. `home` reuses the home of an
// earlier run (to see what it left); `env` adds to the environment.
export async function launch({ args = ['--automation'], home = createHome(), binary = ORVEL_BINARY, env = {} } = {}) {
  const { name: displayName } = await display();
  const runId = randomUUID().slice(0, 8);
  const base = join(home, 'e2e', `run-${runId}`);
  const paths = { logPath: `${base}.log`, pidFile: `${base}.pid`, statusFile: `${base}.status`, inspectorFile: `${base}.inspector` };
  const launcher = `${base}.sh`;
  writeLauncher(launcher, binary, paths.pidFile, paths.statusFile, paths.inspectorFile);

  const runEnv = environment(home, displayName, env);
  const { driver, baseUrl } = await startDriver(runEnv, paths.logPath);
  const app = new App({ home, driver, env: runEnv, displayName, ...paths });
  liveApps.add(app);
  // The driver waits without end for a program that died at start: watch for its exit meanwhile.
  let starting = true;
  // (Settles only by throwing, or after the session request has settled the race.)
  const endedEarly = waitUntil(() => !starting || existsSync(paths.statusFile), Infinity, 100).then(() => {
    if (starting) throw new Error(`the program ended with status ${readFileSync(paths.statusFile, 'utf8').trim()} at start`);
  });
  try {
    app.session = await Promise.race([WebDriverSession.create(baseUrl, { binary: launcher, args }), endedEarly])
      .finally(() => { starting = false; });
  } catch (err) {
    homesToRemove.delete(home);
    await app.close();
    const tail = app.logTail();
    throw new Error(`could not start ${binary} ${args.join(' ')}: ${err.message}\n--- ${paths.logPath} ---\n${tail}`);
  }
  return app;
}

// The program's real X windows: every top-level window with this title, with its size and map state.
export async function topLevelWindows(app, title) {
  const { stdout } = await run('xwininfo', ['-display', app.displayName, '-root', '-children']);
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) "(.*)":/gm)]
    .filter(([, , name]) => name === title)
    .map(([, id]) => id);
  return Promise.all(ids.map(async (id) => {
    const { stdout: info } = await run('xwininfo', ['-display', app.displayName, '-id', id]);
    const field = (label) => info.match(new RegExp(`^\\s+${label}:\\s+(.*)$`, 'm'))?.[1];
    return {
      id,
      width: Number(field('Width')),
      height: Number(field('Height')),
      viewable: field('Map State') === 'IsViewable',
    };
  }));
}
