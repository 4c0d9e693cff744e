// Stands in for every outside host: a TCP listener on 127.0.0.2 that accepts any connection, keeps
// the first line the client sent (a request line, or the start of a TLS greeting), and answers
// nothing. A test that must reach no outside host points every address at it and expects it to have
// seen no connection. Another loopback address stands for a machine of the user's own network.

import { createServer } from 'node:net';

const LISTEN_HOST = '127.0.0.2';
const HOLD_MS = 1000;

export async function startRecordingListener({ host = LISTEN_HOST } = {}) {
  const connections = [];
  const sockets = new Set();
  const server = createServer((socket) => {
    const seen = { at: new Date().toISOString(), firstLine: '' };
    connections.push(seen);
    sockets.add(socket);
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => {
      if (!seen.firstLine) seen.firstLine = chunk.split('\r\n')[0].replace(/[^\x20-\x7e]/g, '.').slice(0, 200);
    });
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
    setTimeout(() => socket.destroy(), HOLD_MS).unref();
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, resolve);
  });
  return {
    origin: `http://${host}:${server.address().port}`,
    port: server.address().port,
    connections: () => connections.map((seen) => ({ ...seen })),
    close: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(resolve);
    }),
  };
}
