import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import {
  challengeOf, consentAddress, exchangeForm, makePkce, needsRefresh, readTokenAnswer, refreshForm, tokenRecord,
} from '../../lib/cloud/oauth-flow.js';
import { PROVIDERS, endpointProblem, isConfigured, isPrivateEndpoint, providerConfig } from '../../lib/cloud/providers.js';

const settingsOf = (values) => (name) => values[name];

describe('PKCE and the sign-in state', () => {
  it('derives the S256 challenge of RFC 7636 appendix B', async () => {
    assert.equal(await challengeOf(webcrypto, 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk'), 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });

  it('makes a 64-character verifier and a 16-character state in base64url without padding', async () => {
    const { verifier, challenge, state } = await makePkce(webcrypto);
    assert.match(verifier, /^[A-Za-z0-9_-]{64}$/);
    assert.match(state, /^[A-Za-z0-9_-]{16}$/);
    assert.equal(challenge, await challengeOf(webcrypto, verifier));
  });
});

describe('provider settings', () => {
  it('defaults to the public hosts and reads every orvel_ setting', () => {
    const google = providerConfig(PROVIDERS.gdrive, settingsOf({ orvel_gdrive_client_id: 'id', orvel_gdrive_client_secret: 'sec' }));
    assert.deepEqual(google, {
      clientId: 'id', clientSecret: 'sec',
      consentUrl: 'https://accounts.google.com/o/oauth2/v2/auth', tokenUrl: 'https://oauth2.googleapis.com/token',
      apiHost: 'https://www.googleapis.com', scope: 'https://www.googleapis.com/auth/drive.file',
    });
    const one = providerConfig(PROVIDERS.onedrive, settingsOf({
      orvel_onedrive_client_id: 'od', orvel_gdrive_client_secret: 'not-for-onedrive',
      orvel_onedrive_consent_host: 'http://127.0.0.2:9/', orvel_onedrive_token_host: 'http://127.0.0.2:9', orvel_onedrive_api_host: 'http://127.0.0.2:8',
    }));
    assert.equal(one.clientSecret, '');
    assert.equal(one.tokenUrl, 'http://127.0.0.2:9/common/oauth2/v2.0/token');
    assert.equal(one.scope, 'Files.ReadWrite offline_access');
  });

  it('counts a provider as configured only with a real client id', () => {
    for (const [clientId, expected] of [['', false], ['PASTE_CLIENT_ID', false], ['123.apps', true]])
      assert.equal(isConfigured({ clientId }), expected, clientId);
  });

  it('lets tokens travel only over https or to this machine', () => {
    const cases = [
      ['https://oauth2.example.test/token', true], ['http://127.0.0.2:4000/token', true], ['http://localhost:1/t', true],
      ['http://[::1]:1/t', true], ['http://192.0.2.1/token', false], ['http://example.test/token', false],
      ['https://user:pw@example.test/', false], ['ftp://127.0.0.1/', false], ['not an address', false],
    ];
    for (const [address, expected] of cases) assert.equal(isPrivateEndpoint(address), expected, address);
    const config = providerConfig(PROVIDERS.gdrive, settingsOf({ orvel_gdrive_api_host: 'http://drive.example.test' }));
    assert.match(endpointProblem(config), /^http:\/\/drive\.example\.test must use https/);
  });
});

describe('consent address and token forms', () => {
  const google = providerConfig(PROVIDERS.gdrive, settingsOf({ orvel_gdrive_client_id: 'gid', orvel_gdrive_client_secret: 'gsec' }));
  const onedrive = providerConfig(PROVIDERS.onedrive, settingsOf({ orvel_onedrive_client_id: 'oid' }));
  const sign = { redirectUri: 'http://127.0.0.1:5123', challenge: 'CH', state: 'ST' };

  it('asks for consent with the keys in their order', () => {
    assert.equal(consentAddress(google, sign),
      'https://accounts.google.com/o/oauth2/v2/auth?client_id=gid&redirect_uri=http%3A%2F%2F127.0.0.1%3A5123&response_type=code'
      + '&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file&code_challenge=CH&code_challenge_method=S256'
      + '&access_type=offline&prompt=consent&state=ST');
    assert.equal(new URL(consentAddress(onedrive, sign)).searchParams.get('scope'), 'Files.ReadWrite offline_access');
  });

  it('sends the secret for the confidential client and the scope for the public one', () => {
    const code = { code: 'c', verifier: 'v', redirectUri: sign.redirectUri };
    assert.deepEqual(exchangeForm(PROVIDERS.gdrive, google, code), {
      client_id: 'gid', code: 'c', code_verifier: 'v', grant_type: 'authorization_code', redirect_uri: sign.redirectUri, client_secret: 'gsec',
    });
    assert.deepEqual(exchangeForm(PROVIDERS.onedrive, onedrive, code), {
      client_id: 'oid', code: 'c', code_verifier: 'v', grant_type: 'authorization_code', redirect_uri: sign.redirectUri,
      scope: 'Files.ReadWrite offline_access',
    });
    assert.deepEqual(refreshForm(PROVIDERS.gdrive, { ...google, clientSecret: '' }, 'r'), { client_id: 'gid', refresh_token: 'r', grant_type: 'refresh_token' });
  });
});

describe('token answers and expiry', () => {
  it('reads an answer or fails with its error code or the parser message', () => {
    assert.equal(readTokenAnswer('{"access_token":"a","expires_in":10}').access_token, 'a');
    assert.throws(() => readTokenAnswer('{"error":"invalid_grant"}'), { message: 'invalid_grant' });
    assert.throws(() => readTokenAnswer('{}'), { message: 'The sign-in service granted no access token' });
    assert.throws(() => readTokenAnswer('<h1>Bad gateway</h1>'), SyntaxError);
  });

  it('refreshes within a minute of expiry and keeps the refresh token unless a new one came', () => {
    const now = 1_000_000;
    const first = tokenRecord({ access_token: 'a', refresh_token: 'r' }, now);
    assert.equal(first.expires_at, now + 3_600_000);
    assert.deepEqual(tokenRecord({ access_token: 'b', expires_in: 30 }, now, first), { access_token: 'b', refresh_token: 'r', expires_at: now + 30_000 });
    assert.equal(tokenRecord({ access_token: 'c', refresh_token: 'r2' }, now, first).refresh_token, 'r2');
    const cases = [[30_000, true], [120_000, false], [60_000, false], [-1, true]];
    for (const [left, expected] of cases) assert.equal(needsRefresh({ expires_at: now + left }, now), expected, `${left} ms left`);
    assert.equal(needsRefresh({}, now), true);
  });
});
