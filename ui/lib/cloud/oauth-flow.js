// The sign-in's pure parts: PKCE, the consent address, the token forms and the token record.

import { base64url, randomText } from './base64url.js';

export const REFRESH_MARGIN_MS = 60_000;
export const DEFAULT_TOKEN_SECONDS = 3600;

export async function makePkce(crypto) {
  const verifier = randomText(crypto, 48);
  return { verifier, challenge: await challengeOf(crypto, verifier), state: randomText(crypto, 12) };
}

export async function challengeOf(crypto, verifier) {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

export function consentAddress(config, { redirectUri, challenge, state }) {
  const query = new URLSearchParams({
    client_id: config.clientId,
    redirect_uri: redirectUri,
    response_type: 'code',
    scope: config.scope,
    code_challenge: challenge,
    code_challenge_method: 'S256',
    access_type: 'offline',
    prompt: 'consent',
    state,
  });
  return `${config.consentUrl}?${query}`;
}

function withClient(form, config, provider) {
  if (config.clientSecret) form.client_secret = config.clientSecret;
  if (provider.publicClient) form.scope = config.scope;
  return form;
}

export function exchangeForm(provider, config, { code, verifier, redirectUri }) {
  return withClient({
    client_id: config.clientId, code, code_verifier: verifier, grant_type: 'authorization_code', redirect_uri: redirectUri,
  }, config, provider);
}

export function refreshForm(provider, config, refreshToken) {
  return withClient({ client_id: config.clientId, refresh_token: refreshToken, grant_type: 'refresh_token' }, config, provider);
}

// The token endpoint's answer text as a token answer; its error code when it grants nothing.
export function readTokenAnswer(text) {
  const answer = JSON.parse(text);
  if (!answer || typeof answer.access_token !== 'string' || !answer.access_token)
    throw new Error(typeof answer?.error === 'string' && answer.error ? answer.error : 'The sign-in service granted no access token');
  return answer;
}

// A new record from a token answer; a refresh keeps the earlier refresh token unless a new one came.
export function tokenRecord(answer, now, previous = {}) {
  return {
    ...previous,
    access_token: answer.access_token,
    refresh_token: answer.refresh_token || previous.refresh_token,
    expires_at: now + (Number(answer.expires_in) || DEFAULT_TOKEN_SECONDS) * 1000,
  };
}

export const needsRefresh = (record, now) => now > (record.expires_at || 0) - REFRESH_MARGIN_MS;
