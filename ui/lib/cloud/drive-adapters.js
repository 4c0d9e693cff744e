// One adapter per cloud drive: find, download, create and update the one backup file, so that the sync
// engine stays the same for every provider. Each takes the access token the engine hands in; `fetch` and
// the API hosts come from the caller.

import { randomText } from './base64url.js';
import { MAX_BACKUP_BYTES } from '../exchange/orvel-document.js';

export const FILE_NAME = 'library.orvel';
export const FOLDER_NAME = 'Orvel';
export const OD_PATH = `/me/drive/root:/${FOLDER_NAME}/${FILE_NAME}`;
export const FOLDER_MIME = 'application/vnd.google-apps.folder';

// Both drives refuse one-request uploads past a few MiB. Larger files go up in pieces of this size,
// a multiple of Drive's 256 KiB and Graph's 320 KiB units.
export const SIMPLE_UPLOAD_LIMIT = 5 * 1024 * 1024;
export const UPLOAD_CHUNK = 5 * 1024 * 1024;

const bearer = (token) => ({ Authorization: `Bearer ${token}` });
const query = (fields) => new URLSearchParams(fields).toString().replace(/\+/g, '%20');

async function failIfNot(ok, response, message, withBody = false) {
  if (ok) return;
  const detail = withBody ? ` ${await response.text()}` : '';
  throw new Error(`${message}: ${response.status}${detail}`);
}

export const REMOTE_TOO_LARGE_TEXT = 'Remote file is larger than 64 MiB';

// The backup's text, no larger than an imported file may be: refused before its body is read when
// the answer gives its length, and in any case before it is parsed.
async function backupText(response) {
  if (Number(response.headers.get('content-length')) > MAX_BACKUP_BYTES) throw new Error(REMOTE_TOO_LARGE_TEXT);
  const text = await response.text();
  if (text.length > MAX_BACKUP_BYTES) throw new Error(REMOTE_TOO_LARGE_TEXT);
  return text;
}

const succeeded = (response) => response.status >= 200 && response.status <= 299;

// The upload in pieces: each PUT carries its byte range; the server answers 308 until the last.
async function uploadInChunks(fetch, uploadUrl, bytes, headers, failure) {
  let response;
  for (let start = 0; start < bytes.length; start += UPLOAD_CHUNK) {
    const end = Math.min(start + UPLOAD_CHUNK, bytes.length);
    response = await fetch(uploadUrl, {
      method: 'PUT',
      headers: { ...headers, 'Content-Range': `bytes ${start}-${end - 1}/${bytes.length}` },
      body: bytes.subarray(start, end),
    });
    const last = end === bytes.length;
    if (!last && response.status === 308) continue;
    if (!last && response.status === 202) continue;
    await failIfNot(succeeded(response), response, failure, true);
  }
  return response.json();
}

export function makeGoogleDrive({ fetch, apiHost, crypto }) {
  const files = `${apiHost}/drive/v3/files`;
  const uploads = `${apiHost}/upload/drive/v3/files`;
  const drive = {
    _gdFolderId: null,

    async gdEnsureFolder(token) {
      if (drive._gdFolderId) return drive._gdFolderId;
      const q = `name='${FOLDER_NAME}' and mimeType='${FOLDER_MIME}' and trashed=false`;
      const found = await fetch(`${files}?${query({ q, spaces: 'drive', fields: 'files(id)' })}`, { headers: bearer(token) });
      await failIfNot(found.ok, found, 'Drive folder lookup failed');
      const hit = (await found.json()).files?.[0];
      if (hit) return (drive._gdFolderId = hit.id);
      const made = await fetch(`${files}?fields=id`, {
        method: 'POST',
        headers: { ...bearer(token), 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: FOLDER_NAME, mimeType: FOLDER_MIME }),
      });
      await failIfNot(made.ok, made, 'Drive folder create failed');
      return (drive._gdFolderId = (await made.json()).id);
    },

    async gdFind(token) {
      const q = `name='${FILE_NAME}' and trashed=false`;
      const response = await fetch(`${files}?${query({ q, spaces: 'drive', fields: 'files(id,name,modifiedTime,parents)' })}`, { headers: bearer(token) });
      await failIfNot(response.ok, response, 'Drive list failed');
      return (await response.json()).files?.[0] || null;
    },

    async gdRelocate(token, file) {
      const folder = await drive.gdEnsureFolder(token);
      const parents = file.parents || [];
      if (parents.includes(folder)) return;
      const fields = { addParents: folder };
      if (parents.length) fields.removeParents = parents.join(',');
      fields.fields = 'id,parents';
      await fetch(`${files}/${encodeURIComponent(file.id)}?${query(fields)}`, { method: 'PATCH', headers: bearer(token) });
    },

    async gdDownload(token, id) {
      const response = await fetch(`${files}/${encodeURIComponent(id)}?alt=media`, { headers: bearer(token) });
      await failIfNot(response.ok, response, 'Drive download failed');
      return backupText(response);
    },

    async gdCreate(token, content) {
      const folder = await drive.gdEnsureFolder(token);
      const metadata = JSON.stringify({ name: FILE_NAME, mimeType: 'application/json', parents: [folder] });
      const bytes = new TextEncoder().encode(content);
      if (bytes.length > SIMPLE_UPLOAD_LIMIT) {
        const session = await fetch(`${uploads}?uploadType=resumable&fields=id,modifiedTime`, {
          method: 'POST',
          headers: { ...bearer(token), 'Content-Type': 'application/json; charset=UTF-8', 'X-Upload-Content-Type': 'application/json' },
          body: metadata,
        });
        await failIfNot(session.ok, session, 'Drive create failed', true);
        return uploadInChunks(fetch, session.headers.get('Location'), bytes, bearer(token), 'Drive create failed');
      }
      const boundary = `orvel${randomText(crypto, 8)}`;
      const body = [
        `--${boundary}`, 'Content-Type: application/json; charset=UTF-8', '', metadata,
        `--${boundary}`, 'Content-Type: application/json', '', content,
        `--${boundary}--`,
      ].join('\r\n');
      const response = await fetch(`${uploads}?uploadType=multipart&fields=id,modifiedTime`, {
        method: 'POST',
        headers: { ...bearer(token), 'Content-Type': `multipart/related; boundary=${boundary}` },
        body,
      });
      await failIfNot(response.ok, response, 'Drive create failed', true);
      return response.json();
    },

    async gdUpdate(token, id, content) {
      const bytes = new TextEncoder().encode(content);
      const address = `${uploads}/${encodeURIComponent(id)}`;
      if (bytes.length > SIMPLE_UPLOAD_LIMIT) {
        const session = await fetch(`${address}?uploadType=resumable&fields=id,modifiedTime`, {
          method: 'PATCH',
          headers: { ...bearer(token), 'X-Upload-Content-Type': 'application/json' },
        });
        await failIfNot(session.ok, session, 'Drive update failed');
        return uploadInChunks(fetch, session.headers.get('Location'), bytes, bearer(token), 'Drive update failed');
      }
      const response = await fetch(`${address}?uploadType=media&fields=id,modifiedTime`, {
        method: 'PATCH',
        headers: { ...bearer(token), 'Content-Type': 'application/json' },
        body: content,
      });
      await failIfNot(response.ok, response, 'Drive update failed');
      return response.json();
    },

    // A disconnect may be followed by another account, whose folder has another id.
    forget() { drive._gdFolderId = null; },
  };
  return {
    find: drive.gdFind, download: drive.gdDownload, create: drive.gdCreate,
    update: drive.gdUpdate, relocate: drive.gdRelocate, forget: drive.forget, drive,
  };
}

export function makeOneDrive({ fetch, apiHost }) {
  const GRAPH = `${apiHost}/v1.0`;
  const itemOf = (item) => ({ id: item.id, modifiedTime: item.lastModifiedDateTime });
  const drive = {
    async odFind(token) {
      const response = await fetch(`${GRAPH}${OD_PATH}`, { headers: bearer(token) });
      if (response.status === 404) return null;
      await failIfNot(response.ok, response, 'OneDrive lookup failed');
      return itemOf(await response.json());
    },

    async odDownload(token, id) {
      const response = await fetch(`${GRAPH}/me/drive/items/${encodeURIComponent(id)}/content`, { headers: bearer(token) });
      await failIfNot(response.ok, response, 'OneDrive download failed');
      return backupText(response);
    },

    async odPut(token, content) {
      const bytes = new TextEncoder().encode(content);
      if (bytes.length > SIMPLE_UPLOAD_LIMIT) {
        const session = await fetch(`${GRAPH}${OD_PATH}:/createUploadSession`, {
          method: 'POST',
          headers: { ...bearer(token), 'Content-Type': 'application/json' },
          body: JSON.stringify({ item: { '@microsoft.graph.conflictBehavior': 'replace' } }),
        });
        await failIfNot(session.ok, session, 'OneDrive upload failed', true);
        // The session's address carries its own authorisation: the bearer token must not go there.
        const { uploadUrl } = await session.json();
        return itemOf(await uploadInChunks(fetch, uploadUrl, bytes, {}, 'OneDrive upload failed'));
      }
      const response = await fetch(`${GRAPH}${OD_PATH}:/content`, {
        method: 'PUT',
        headers: { ...bearer(token), 'Content-Type': 'application/json' },
        body: content,
      });
      await failIfNot(response.ok, response, 'OneDrive upload failed', true);
      return itemOf(await response.json());
    },
  };
  return {
    find: drive.odFind, download: drive.odDownload, create: (token, content) => drive.odPut(token, content),
    update: (token, _id, content) => drive.odPut(token, content), relocate: null, forget() {}, drive,
  };
}
