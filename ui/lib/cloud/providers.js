// The two cloud drives, their fixed paths and the settings that name their clients and hosts.

export const PROVIDERS = {
  gdrive: {
    key: 'gdrive',
    label: 'Google Drive',
    redirectHost: '127.0.0.1',
    consentPath: '/o/oauth2/v2/auth',
    tokenPath: '/token',
    scopePath: '/auth/drive.file',
    publicClient: false,
    defaults: { consent_host: 'https://accounts.google.com', token_host: 'https://oauth2.googleapis.com', api_host: 'https://www.googleapis.com' },
  },
  onedrive: {
    key: 'onedrive',
    label: 'OneDrive',
    redirectHost: 'localhost',
    consentPath: '/common/oauth2/v2.0/authorize',
    tokenPath: '/common/oauth2/v2.0/token',
    scope: 'Files.ReadWrite offline_access',
    publicClient: true,
    defaults: { consent_host: 'https://login.microsoftonline.com', token_host: 'https://login.microsoftonline.com', api_host: 'https://graph.microsoft.com' },
  },
};

export const PROVIDER_KEYS = Object.keys(PROVIDERS);

// A provider's client and hosts from the `orvel_` settings (`setting(name)` answers the stored text or
// nothing); a host left unset is the provider's public one.
export function providerConfig(provider, setting) {
  const host = (name) => (setting(`orvel_${provider.key}_${name}`) || provider.defaults[name]).replace(/\/+$/, '');
  const apiHost = host('api_host');
  return {
    clientId: setting(`orvel_${provider.key}_client_id`) || '',
    clientSecret: provider.publicClient ? '' : setting('orvel_gdrive_client_secret') || '',
    consentUrl: host('consent_host') + provider.consentPath,
    tokenUrl: host('token_host') + provider.tokenPath,
    apiHost,
    scope: provider.scope || `${apiHost}${provider.scopePath}`,
  };
}

export const isConfigured = (config) => Boolean(config.clientId) && !config.clientId.startsWith('PASTE_');

// Tokens may cross only a private road: https, or plain http that never leaves this machine.
export function isPrivateEndpoint(address) {
  let url;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.username || url.password) return false;
  if (url.protocol === 'https:') return true;
  if (url.protocol !== 'http:') return false;
  const host = url.hostname.replace(/^\[|\]$/g, '');
  return host === 'localhost' || host === '::1' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

export function endpointProblem(config) {
  for (const address of [config.consentUrl, config.tokenUrl, config.apiHost]) {
    if (!isPrivateEndpoint(address)) return `${address} must use https, or http to this machine`;
  }
  return null;
}
