// Which addresses named in an outside answer (a catalogue's cover image) the program may fetch: those
// on the answering service's own host, and https addresses that are not of this machine or its
// networks. The host holds every such request to the same rule as its connections open (a name that
// resolves to a private address, a redirect); this page-side check also covers the loopback names,
// which the page fetches itself, and refuses what is plain to see before anything is sent.

const IPV4_NON_PUBLIC = [
  ['0.0.0.0', 8], ['10.0.0.0', 8], ['100.64.0.0', 10], ['127.0.0.0', 8], ['169.254.0.0', 16], ['172.16.0.0', 12],
  ['192.0.0.0', 24], ['192.0.2.0', 24], ['192.88.99.0', 24], ['192.168.0.0', 16], ['198.18.0.0', 15],
  ['198.51.100.0', 24], ['203.0.113.0', 24], ['224.0.0.0', 4], ['240.0.0.0', 4],
];

function ipv4Number(text) {
  const parts = text.split('.');
  if (parts.length !== 4 || !parts.every((part) => /^\d{1,3}$/.test(part) && Number(part) <= 255)) return null;
  return parts.reduce((number, part) => number * 256 + Number(part), 0);
}

function isPublicIpv4(number) {
  return !IPV4_NON_PUBLIC.some(([network, prefix]) => {
    const size = 2 ** (32 - prefix);
    return Math.floor(number / size) === Math.floor(ipv4Number(network) / size);
  });
}

// The eight 16-bit groups of an IPv6 literal (the URL parser has already normalised it), or null.
function ipv6Groups(text) {
  const [head, tail = null] = text.split('::');
  const split = (part) => (part ? part.split(':') : []);
  let groups = [...split(head), ...(tail === null ? [] : split(tail))];
  const last = groups.at(-1) ?? '';
  if (last.includes('.')) {
    const v4 = ipv4Number(last);
    if (v4 === null) return null;
    groups = [...groups.slice(0, -1), (Math.floor(v4 / 65536)).toString(16), (v4 % 65536).toString(16)];
  }
  const missing = 8 - groups.length;
  if (tail === null ? missing !== 0 : missing < 0) return null;
  const whole = tail === null ? groups : [...split(head), ...Array(missing).fill('0'), ...groups.slice(split(head).length)];
  const numbers = whole.map((group) => Number.parseInt(group, 16));
  return numbers.length === 8 && numbers.every((n) => Number.isInteger(n) && n >= 0 && n <= 0xffff) ? numbers : null;
}

function isPublicIpv6(groups) {
  const [a, b] = groups;
  const embeddedV4 = groups[6] * 65536 + groups[7];
  if (groups.slice(0, 6).every((g) => g === 0)) return false; // ::, ::1, ::a.b.c.d
  if (groups.slice(0, 5).every((g) => g === 0) && groups[5] === 0xffff) return isPublicIpv4(embeddedV4);
  if (a === 0x64 && b === 0xff9b && groups.slice(2, 6).every((g) => g === 0)) return isPublicIpv4(embeddedV4);
  if (a === 0x2001 && b === 0x0db8) return false;
  // Only global unicast (2000::/3) is public: unique-local, link-local, site-local and multicast are not.
  return (a & 0xe000) === 0x2000;
}

// Whether a URL's host name is plainly this machine or a private network: a loopback name, or an
// address literal outside the public internet. Other names are left to the host's check.
export function isNonPublicHost(hostname) {
  const host = String(hostname).toLowerCase().replace(/\.$/, '');
  if (host === 'localhost' || host.endsWith('.localhost')) return true;
  const v4 = ipv4Number(host);
  if (v4 !== null) return !isPublicIpv4(v4);
  if (host.startsWith('[') && host.endsWith(']')) {
    const groups = ipv6Groups(host.slice(1, -1));
    return groups === null || !isPublicIpv6(groups);
  }
  return false;
}

function hostOf(address) {
  try {
    return new URL(address).hostname.toLowerCase();
  } catch {
    return '';
  }
}

// The fetch options for an address from the answer of the service at serviceBase, or null when it may
// not be fetched. The options ask the host to hold every hop to the rule, the service's host excepted.
export function outsideAddressFetch(address, serviceBase) {
  let url;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  const serviceHost = hostOf(serviceBase);
  const own = serviceHost !== '' && url.hostname.toLowerCase() === serviceHost;
  if (!own && (url.protocol !== 'https:' || isNonPublicHost(url.hostname))) return null;
  return { address: url.href, init: { addressRule: 'public', trustedHost: serviceHost } };
}
