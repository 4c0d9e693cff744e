// The common part of the fake services: an HTTP server on 127.0.0.2 that hands each request, with its
// whole body, to a handler, and records what came.

import { createServer } from 'node:http';

export const FAKE_HOST = '127.0.0.2';

export async function startHttpFake(handle) {
  const requests = [];
  const server = createServer(async (request, response) => {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    const url = new URL(request.url, `http://${FAKE_HOST}`);
    const seen = { method: request.method, url, headers: request.headers, body: Buffer.concat(chunks) };
    requests.push(seen);
    try {
      await handle(seen, response);
    } catch (error) {
      response.writeHead(500, { 'Content-Type': 'text/plain' }).end(String(error?.stack || error));
    }
  });
  // Node's fetch keeps an idle connection until a second before the server's keep-alive time runs out;
  // on a loaded machine its timer can fire late, after the server has closed the socket, and a request
  // sent on it fails ("fetch failed"). Idle connections are closed by the client long before this.
  server.keepAliveTimeout = 60_000;
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, FAKE_HOST, resolve);
  });
  const origin = `http://${FAKE_HOST}:${server.address().port}`;
  return {
    origin,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

export function json(response, status, value, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'application/json; charset=UTF-8', ...headers }).end(JSON.stringify(value));
}
