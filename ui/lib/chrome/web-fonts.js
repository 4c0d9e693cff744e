// The address of the web-font stylesheet: the service's address is a setting; the path and the
// families are the program's. Only web addresses are taken.

const FAMILIES = [
  'Lora:ital,wght@0,400;0,500;0,600;1,400;1,500',
  'IBM Plex Sans:wght@300;400;500',
  'IBM Plex Mono:wght@400;500',
];

export function webFontStylesheetUrl(serviceAddress) {
  if (typeof serviceAddress !== 'string' || !serviceAddress.trim()) return null;
  let url;
  try {
    url = new URL('/css2', serviceAddress.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return null;
  for (const family of FAMILIES) url.searchParams.append('family', family);
  url.searchParams.append('display', 'swap');
  return url.href;
}
