// Random values and digests as base64url text without "=" padding, the form that PKCE, the sign-in
// state and the upload boundary use.

export function base64url(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function randomText(crypto, byteCount) {
  return base64url(crypto.getRandomValues(new Uint8Array(byteCount)));
}
