// Which web requests the host makes for the page: every http(s) address except those of this machine's
// own loopback names, which stay with the page's fetch (the page's policy lets it reach them, on any
// port). The page's own files and the host's command calls are on the orvel: scheme, never routed.
const PAGE_LOCAL_HOSTS = ['localhost', '127.0.0.1'];

// The address of a fetch call's first argument: text as it is, a Request's url, a URL's href.
export function requestAddress(input) {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  if (input && typeof input.url === 'string') return input.url;
  return '';
}

export function routesThroughHost(address) {
  const scheme = /^https?:\/\//i.exec(address);
  if (!scheme) return false;
  const rest = address.slice(scheme[0].length).toLowerCase();
  return !PAGE_LOCAL_HOSTS.some((host) => {
    if (!rest.startsWith(host)) return false;
    const next = rest.charAt(host.length);
    return next === '' || next === ':' || next === '/';
  });
}
