// Closes a window as a window manager does when the user clicks its close button: a WM_DELETE_WINDOW
// client message, sent over the X protocol itself (the runs' Xvfb has no window manager, and no tool on
// the machine sends one). The program's window then gets its delete event, as on a desktop.

import { connect } from 'node:net';

const OPCODE = { internAtom: 16, sendEvent: 25, getInputFocus: 43 };
const CLIENT_MESSAGE = 33;
const REPLY_TIMEOUT_MS = 5_000;

function socketPath(displayName) {
  const match = /^:(\d+)(\.\d+)?$/.exec(displayName);
  if (!match) throw new Error(`not a local display: ${displayName}`);
  return `/tmp/.X11-unix/X${match[1]}`;
}

// One connection; requests are answered in order, each reply or error 32 bytes or more.
class XConnection {
  #socket;
  #buffer = Buffer.alloc(0);
  #waiting = [];

  static async open(displayName) {
    const connection = new XConnection();
    await connection.#start(socketPath(displayName));
    return connection;
  }

  #start(path) {
    return new Promise((resolve, reject) => {
      this.#socket = connect(path);
      this.#socket.once('error', reject);
      // Byte order "l" (little-endian), protocol 11.0, no authorisation (the runs' Xvfb asks none).
      const setup = Buffer.alloc(12);
      setup.write('l', 0, 'latin1');
      setup.writeUInt16LE(11, 2);
      this.#socket.write(setup);
      let setupDone = false;
      this.#socket.on('data', (chunk) => {
        this.#buffer = Buffer.concat([this.#buffer, chunk]);
        if (!setupDone) {
          if (this.#buffer.length < 8) return;
          const total = 8 + this.#buffer.readUInt16LE(6) * 4;
          if (this.#buffer.length < total) return;
          if (this.#buffer[0] !== 1) {
            reject(new Error(`the X server refused the connection: ${this.#buffer.subarray(8, total).toString('latin1')}`));
            return;
          }
          this.#buffer = this.#buffer.subarray(total);
          setupDone = true;
          resolve();
        }
        this.#drain();
      });
    });
  }

  #drain() {
    while (this.#buffer.length >= 32 && this.#waiting.length > 0) {
      const kind = this.#buffer[0];
      const total = kind === 1 ? 32 + this.#buffer.readUInt32LE(4) * 4 : 32;
      if (this.#buffer.length < total) return;
      const packet = this.#buffer.subarray(0, total);
      this.#buffer = this.#buffer.subarray(total);
      // Events (kind 2 and up) are not asked for; skip any that come.
      if (kind > 1) continue;
      const { resolve, reject } = this.#waiting.shift();
      if (kind === 0) reject(new Error(`X error ${packet[1]} for request ${packet[10]}`));
      else resolve(packet);
    }
  }

  #ask(request) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the X server did not answer')), REPLY_TIMEOUT_MS);
      this.#waiting.push({
        resolve: (packet) => { clearTimeout(timer); resolve(packet); },
        reject: (error) => { clearTimeout(timer); reject(error); },
      });
      this.#socket.write(request);
    });
  }

  async internAtom(name) {
    const padded = Math.ceil(name.length / 4) * 4;
    const request = Buffer.alloc(8 + padded);
    request[0] = OPCODE.internAtom;
    request.writeUInt16LE(2 + padded / 4, 2);
    request.writeUInt16LE(name.length, 4);
    request.write(name, 8, 'latin1');
    return (await this.#ask(request)).readUInt32LE(8);
  }

  // Sends the event; a round trip after it makes sure the server has taken it.
  async sendClientMessage(window, type, data) {
    const request = Buffer.alloc(44);
    request[0] = OPCODE.sendEvent;
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(window, 4);
    request.writeUInt32LE(0, 8);
    request[12] = CLIENT_MESSAGE;
    request[13] = 32;
    request.writeUInt32LE(window, 16);
    request.writeUInt32LE(type, 20);
    data.forEach((value, index) => request.writeUInt32LE(value, 24 + index * 4));
    this.#socket.write(request);
    const roundTrip = Buffer.alloc(4);
    roundTrip[0] = OPCODE.getInputFocus;
    roundTrip.writeUInt16LE(1, 2);
    await this.#ask(roundTrip);
  }

  close() {
    this.#socket.end();
  }
}

// windowId: the window's X id ("0x2a00007"), as xwininfo names it.
export async function closeAsWindowManager(displayName, windowId) {
  const connection = await XConnection.open(displayName);
  try {
    const protocols = await connection.internAtom('WM_PROTOCOLS');
    const deleteWindow = await connection.internAtom('WM_DELETE_WINDOW');
    await connection.sendClientMessage(Number(windowId), protocols, [deleteWindow, 0, 0, 0, 0]);
  } finally {
    connection.close();
  }
}
