// An OAuth 2.0 authorization server for the sign-in: the consent page redirects the browser at once
// to the client's loopback address, and the token endpoint exchanges codes (PKCE S256, each code once)
// and rotates refresh tokens. `behaviour.consent` picks the consent outcome: 'allow', 'deny',
// 'wrong-state', 'no-code' or 'no-answer'; `behaviour.token`: 'normal', 'invalid_grant' or 'non-json'.
// The access tokens it grants are added to `drives.tokens`.

import { createHash } from 'node:crypto';
import { json, startHttpFake } from './http-fake.mjs';

const s256 = (text) => createHash('sha256').update(text).digest('base64url');

export async function startFakeOAuth({ clientId, clientSecret = '', drives, expiresIn = 3600 } = {}) {
  const codes = new Map(); // code -> { challenge, redirectUri, clientId }
  const refreshTokens = new Set();
  const behaviour = { consent: 'allow', token: 'normal', expiresIn };
  let counter = 0;

  const grant = (response) => {
    const access = `access-${++counter}`;
    const refresh = `refresh-${counter}`;
    drives?.tokens.add(access);
    refreshTokens.add(refresh);
    return json(response, 200, { access_token: access, refresh_token: refresh, expires_in: behaviour.expiresIn, token_type: 'Bearer' });
  };

  const fake = await startHttpFake((request, response) => {
    const path = request.url.pathname;
    if (request.method === 'GET' && (path === '/o/oauth2/v2/auth' || path === '/common/oauth2/v2.0/authorize')) {
      const q = request.url.searchParams;
      if (behaviour.consent === 'no-answer') return response.writeHead(200, { 'Content-Type': 'text/html' }).end('<p>Waiting</p>');
      const target = new URL(q.get('redirect_uri'));
      if (q.get('client_id') !== clientId || q.get('code_challenge_method') !== 'S256' || q.get('response_type') !== 'code')
        target.searchParams.set('error', 'invalid_request');
      else if (behaviour.consent === 'deny') target.searchParams.set('error', 'access_denied');
      else if (behaviour.consent !== 'no-code') {
        const code = `code-${++counter}`;
        codes.set(code, { challenge: q.get('code_challenge'), redirectUri: q.get('redirect_uri'), clientId: q.get('client_id') });
        target.searchParams.set('code', code);
      }
      target.searchParams.set('state', behaviour.consent === 'wrong-state' ? 'not-the-state' : q.get('state'));
      return response.writeHead(302, { Location: target.toString() }).end();
    }
    if (request.method === 'POST' && (path === '/token' || path === '/common/oauth2/v2.0/token')) {
      if (behaviour.token === 'non-json') return response.writeHead(502, { 'Content-Type': 'text/html' }).end('<h1>Bad gateway</h1>');
      const form = new URLSearchParams(request.body.toString('utf8'));
      if (form.get('client_id') !== clientId || (clientSecret && form.get('client_secret') !== clientSecret))
        return json(response, 401, { error: 'invalid_client' });
      if (form.get('grant_type') === 'authorization_code') {
        const issued = codes.get(form.get('code'));
        codes.delete(form.get('code'));
        if (!issued || issued.redirectUri !== form.get('redirect_uri') || s256(form.get('code_verifier') || '') !== issued.challenge)
          return json(response, 400, { error: 'invalid_grant' });
        return grant(response);
      }
      if (form.get('grant_type') === 'refresh_token') {
        if (behaviour.token === 'invalid_grant' || !refreshTokens.delete(form.get('refresh_token')))
          return json(response, 400, { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' });
        return grant(response);
      }
      return json(response, 400, { error: 'unsupported_grant_type' });
    }
    return json(response, 404, { error: 'not_found' });
  });
  return Object.assign(fake, { behaviour, codes, refreshTokens });
}
