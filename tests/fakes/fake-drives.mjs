// Google Drive v3 and Microsoft Graph v1.0 as far as the backup file needs them, over one store of
// files: listing by name, folders and parents, media downloads, multipart, media and resumable uploads,
// Graph's path addressing, its /content redirect and its upload sessions. Every API request must carry
// one of `tokens` as a bearer token; upload session addresses carry their own authorisation instead.

import { FAKE_HOST, json, startHttpFake } from './http-fake.mjs';

export const SIMPLE_UPLOAD_LIMIT = 5 * 1024 * 1024;
const FOLDER_MIME = 'application/vnd.google-apps.folder';

export async function startFakeDrives({ tokens = new Set(['test-access']) } = {}) {
  const files = new Map(); // id -> { id, name, mimeType, parents, content: Buffer, modifiedTime }
  const sessions = new Map(); // id -> { target: file fields or existing id, received: Buffer[], size, graph }
  let counter = 0;
  let clock = Date.parse('2026-01-01T00:00:00Z');
  const nextId = (prefix) => `${prefix}${++counter}`;
  const stamp = () => new Date((clock += 1000)).toISOString();

  const write = (file, content) => Object.assign(file, { content, modifiedTime: stamp() });
  const resource = ({ id, name, mimeType, parents, modifiedTime }) => ({ id, name, mimeType, parents, modifiedTime });
  const graphItem = (file) => ({ id: file.id, name: file.name, lastModifiedDateTime: file.modifiedTime, size: file.content.length });

  const authorised = (request) => {
    const header = request.headers.authorization || '';
    return header.startsWith('Bearer ') && tokens.has(header.slice(7));
  };

  // Drive's query language, as far as the backup's queries use it: name, mimeType and trashed terms.
  const matches = (q, file) => q.split(' and ').every((term) => {
    const [, key, value] = term.match(/^(\w+)\s*=\s*'?([^']*)'?$/) || [];
    if (key === 'name') return file.name === value;
    if (key === 'mimeType') return file.mimeType === value;
    if (key === 'trashed') return value === 'false';
    throw new Error(`unknown query term ${term}`);
  });

  const folderOfOrvel = () => [...files.values()].find((f) => f.name === 'Orvel' && f.mimeType === FOLDER_MIME);

  // The Graph path /me/drive/root:/Orvel/library.orvel names a file in the folder, made on first write.
  const graphFile = (create) => {
    let folder = folderOfOrvel();
    if (!folder && !create) return null;
    if (!folder) {
      folder = { id: nextId('folder'), name: 'Orvel', mimeType: FOLDER_MIME, parents: ['root'], content: Buffer.alloc(0) };
      files.set(folder.id, folder);
    }
    let file = [...files.values()].find((f) => f.name === 'library.orvel' && f.parents.includes(folder.id));
    if (!file && create) {
      file = { id: nextId('item'), name: 'library.orvel', mimeType: 'application/json', parents: [folder.id], content: Buffer.alloc(0) };
      files.set(file.id, file);
    }
    return file || null;
  };

  // Exactly the multipart/related form uploads use: metadata part, media part, closing boundary, CRLF lines.
  const readMultipart = (contentType, body) => {
    const boundary = /boundary=([^;]+)/.exec(contentType)?.[1];
    if (!boundary) throw new Error('no boundary');
    const text = body.toString('utf8');
    const parts = text.split(`--${boundary}`);
    if (parts.length !== 4 || parts[0] !== '' || parts[3] !== '--') throw new Error('malformed multipart body');
    const part = (raw) => {
      if (!raw.startsWith('\r\n') || !raw.endsWith('\r\n')) throw new Error('multipart part without CRLF');
      const [head, ...rest] = raw.slice(2, -2).split('\r\n\r\n');
      return { head, body: rest.join('\r\n\r\n') };
    };
    const meta = part(parts[1]);
    const media = part(parts[2]);
    if (meta.head !== 'Content-Type: application/json; charset=UTF-8') throw new Error('metadata part type');
    return { metadata: JSON.parse(meta.body), content: Buffer.from(media.body, 'utf8') };
  };

  const openSession = (fake, response, session) => {
    const id = nextId('session');
    sessions.set(id, { ...session, received: [], size: 0 });
    return id;
  };

  const finishSession = (session) => {
    const content = Buffer.concat(session.received);
    let file = session.fileId ? files.get(session.fileId) : null;
    if (session.graph) file = graphFile(true);
    if (!file) {
      file = { id: nextId('file'), name: session.metadata.name, mimeType: session.metadata.mimeType, parents: session.metadata.parents || ['root'] };
      files.set(file.id, file);
    }
    return write(file, content);
  };

  // A PUT of one piece: its Content-Range must start where the last piece ended.
  const receivePiece = (request, response, id, fake) => {
    const session = sessions.get(id);
    if (!session) return json(response, 404, { error: 'no such session' });
    const range = /^bytes (\d+)-(\d+)\/(\d+)$/.exec(request.headers['content-range'] || '');
    if (!range || Number(range[1]) !== session.size || Number(range[2]) - Number(range[1]) + 1 !== request.body.length)
      return json(response, 400, { error: 'bad Content-Range' });
    session.received.push(request.body);
    session.size += request.body.length;
    if (session.size < Number(range[3])) {
      if (session.graph) return json(response, 202, { nextExpectedRanges: [`${session.size}-`] });
      response.writeHead(308, { Range: `bytes=0-${session.size - 1}` }).end();
      return;
    }
    sessions.delete(id);
    const file = finishSession(session);
    fake.uploads.push({ kind: 'chunked', size: file.content.length });
    return session.graph ? json(response, 201, graphItem(file)) : json(response, 200, { id: file.id, modifiedTime: file.modifiedTime });
  };

  const fake = await startHttpFake((request, response) => {
    const { method, url } = request;
    const path = url.pathname;
    const params = url.searchParams;

    if (path.startsWith('/upload-session/')) return receivePiece(request, response, path.split('/')[2], fake);
    if (path.startsWith('/graph-session/')) {
      if (request.headers.authorization) return json(response, 401, { error: 'the upload address carries its own authorisation' });
      return receivePiece(request, response, path.split('/')[2], fake);
    }
    if (path.startsWith('/graph-download/')) {
      const file = files.get(path.split('/')[2]);
      if (!file) return json(response, 404, { error: 'itemNotFound' });
      response.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(file.content);
      return;
    }
    if (!authorised(request)) return json(response, 401, { error: { code: 'unauthenticated' } });

    const refuseLarge = () => request.body.length > SIMPLE_UPLOAD_LIMIT && (json(response, 413, { error: 'too large for a simple upload' }), true);

    if (path === '/drive/v3/files' && method === 'GET') {
      const hits = [...files.values()].filter((file) => matches(params.get('q'), file));
      return json(response, 200, { files: hits.map(resource) });
    }
    if (path === '/drive/v3/files' && method === 'POST') {
      const metadata = JSON.parse(request.body.toString('utf8'));
      const file = write({ id: nextId('folder'), name: metadata.name, mimeType: metadata.mimeType, parents: metadata.parents || ['root'] }, Buffer.alloc(0));
      files.set(file.id, file);
      return json(response, 200, { id: file.id });
    }
    let match = /^\/drive\/v3\/files\/([^/]+)$/.exec(path);
    if (match) {
      const file = files.get(decodeURIComponent(match[1]));
      if (!file) return json(response, 404, { error: 'notFound' });
      if (method === 'GET' && params.get('alt') === 'media') {
        response.writeHead(200, { 'Content-Type': file.mimeType }).end(file.content);
        return;
      }
      if (method === 'PATCH') {
        const removed = (params.get('removeParents') || '').split(',').filter(Boolean);
        file.parents = file.parents.filter((p) => !removed.includes(p));
        if (params.get('addParents')) file.parents.push(params.get('addParents'));
        return json(response, 200, { id: file.id, parents: file.parents });
      }
    }
    if (path === '/upload/drive/v3/files' && method === 'POST') {
      if (params.get('uploadType') === 'resumable') {
        const id = openSession(fake, response, { metadata: JSON.parse(request.body.toString('utf8')) });
        response.writeHead(200, { Location: `${fake.origin}/upload-session/${id}` }).end();
        return;
      }
      if (params.get('uploadType') !== 'multipart') return json(response, 400, { error: 'uploadType' });
      if (refuseLarge()) return;
      const { metadata, content } = readMultipart(request.headers['content-type'] || '', request.body);
      const file = write({ id: nextId('file'), name: metadata.name, mimeType: metadata.mimeType, parents: metadata.parents || ['root'] }, content);
      files.set(file.id, file);
      fake.uploads.push({ kind: 'multipart', size: content.length });
      return json(response, 200, { id: file.id, modifiedTime: file.modifiedTime });
    }
    match = /^\/upload\/drive\/v3\/files\/([^/]+)$/.exec(path);
    if (match && method === 'PATCH') {
      const file = files.get(decodeURIComponent(match[1]));
      if (!file) return json(response, 404, { error: 'notFound' });
      if (params.get('uploadType') === 'resumable') {
        const id = openSession(fake, response, { fileId: file.id });
        response.writeHead(200, { Location: `${fake.origin}/upload-session/${id}` }).end();
        return;
      }
      if (params.get('uploadType') !== 'media') return json(response, 400, { error: 'uploadType' });
      if (refuseLarge()) return;
      write(file, request.body);
      fake.uploads.push({ kind: 'media', size: request.body.length });
      return json(response, 200, { id: file.id, modifiedTime: file.modifiedTime });
    }

    const graphPath = '/v1.0/me/drive/root:/Orvel/library.orvel';
    if (path === graphPath && method === 'GET') {
      const file = graphFile(false);
      return file ? json(response, 200, graphItem(file)) : json(response, 404, { error: { code: 'itemNotFound' } });
    }
    if (path === `${graphPath}:/content` && method === 'PUT') {
      if (refuseLarge()) return;
      const file = write(graphFile(true), request.body);
      fake.uploads.push({ kind: 'simple', size: request.body.length });
      return json(response, 200, graphItem(file));
    }
    if (path === `${graphPath}:/createUploadSession` && method === 'POST') {
      const id = openSession(fake, response, { graph: true });
      return json(response, 200, { uploadUrl: `${fake.origin}/graph-session/${id}`, expirationDateTime: stamp() });
    }
    match = /^\/v1\.0\/me\/drive\/items\/([^/]+)\/content$/.exec(path);
    if (match && method === 'GET') {
      if (!files.has(decodeURIComponent(match[1]))) return json(response, 404, { error: { code: 'itemNotFound' } });
      response.writeHead(302, { Location: `${fake.origin}/graph-download/${encodeURIComponent(match[1])}` }).end();
      return;
    }
    return json(response, 404, { error: `no route ${method} ${path}` });
  });
  return Object.assign(fake, {
    tokens,
    files,
    uploads: [],
    host: FAKE_HOST,
    // Puts a file where a test needs it, as another program or an earlier version would have.
    addFile(fields, content) {
      const file = write({ id: nextId('file'), mimeType: 'application/json', parents: ['root'], ...fields }, Buffer.from(content));
      files.set(file.id, file);
      return file;
    },
    folder: folderOfOrvel,
    backupFiles: () => [...files.values()].filter((f) => f.name === 'library.orvel'),
  });
}
