// A small W3C WebDriver client: just the commands the end-to-end tests use, over Node's fetch.

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// A driver that stops answering must fail the test, not hang it; the page's own script
// time-out (30 s by default) stays below this.
const COMMAND_TIMEOUT_MS = 60_000;

export class WebDriverError extends Error {
  constructor(command, code, message) {
    super(`${command}: ${code}: ${message}`);
    this.name = 'WebDriverError';
    this.code = code;
    this.driverMessage = message;
  }
}

async function request(baseUrl, method, path, body) {
  const command = `${method} ${path}`;
  let response;
  try {
    response = await fetch(`${baseUrl}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(COMMAND_TIMEOUT_MS),
    });
  } catch (err) {
    throw new WebDriverError(command, 'no answer', err.cause?.message ?? err.message);
  }
  const text = await response.text();
  let payload;
  try {
    payload = JSON.parse(text);
  } catch {
    throw new WebDriverError(command, `HTTP ${response.status}`, text.slice(0, 500));
  }
  const value = payload?.value;
  if (!response.ok || (value && typeof value === 'object' && 'error' in value && value.error)) {
    throw new WebDriverError(command, value?.error ?? `HTTP ${response.status}`, value?.message ?? text.slice(0, 500));
  }
  return value;
}

// Functions are sent as their source and called with the arguments; a string is a script body.
function scriptBody(script) {
  return typeof script === 'function' ? `return (${script}).apply(null, arguments);` : script;
}

export function driverStatus(baseUrl) {
  return request(baseUrl, 'GET', '/status');
}

export class WebDriverSession {
  // Without a binary the driver attaches to the program it was pointed at (--target).
  static async create(baseUrl, { binary, args = [] }) {
    const alwaysMatch = binary ? { 'webkitgtk:browserOptions': { binary, args } } : {};
    const value = await request(baseUrl, 'POST', '/session', { capabilities: { alwaysMatch } });
    return new WebDriverSession(baseUrl, value.sessionId, value.capabilities);
  }

  constructor(baseUrl, id, capabilities) {
    this.baseUrl = baseUrl;
    this.id = id;
    this.capabilities = capabilities;
  }

  command(method, path, body) {
    return request(this.baseUrl, method, `/session/${this.id}${path}`, body);
  }

  navigate(url) {
    return this.command('POST', '/url', { url });
  }

  title() {
    return this.command('GET', '/title');
  }

  // A returned promise is awaited by the driver; one rejected with anything but an Error comes
  // back only as "Could not parse script result", so scripts that expect a rejection catch it.
  executeScript(script, args = []) {
    return this.command('POST', '/execute/sync', { script: scriptBody(script), args });
  }

  // The script gets a callback as its last argument and answers by calling it.
  executeAsyncScript(script, args = []) {
    return this.command('POST', '/execute/async', { script: scriptBody(script), args });
  }

  async findElement(selector) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: selector });
    return value[ELEMENT_KEY];
  }

  click(elementId) {
    return this.command('POST', `/element/${elementId}/click`, {});
  }

  sendKeys(elementId, text) {
    return this.command('POST', `/element/${elementId}/value`, { text });
  }

  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  // Answers the handles of the windows left open; closing the last one ends the session.
  closeWindow() {
    return this.command('DELETE', '/window');
  }

  delete() {
    return this.command('DELETE', '');
  }
}
