// Links that ask for a new window (target "_blank", or a click with Ctrl or Shift held) go to the
// system's default handler: the web view shows the application's own page and nothing else. Every other
// click, and any click the page has already handled, is left to the web view.
(() => {
  const ipc = window.__SHELL_IPC__;
  if (!ipc) return;
  const HANDED_OVER = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  const linkIn = (event) =>
    event.composedPath().find((node) => node instanceof Element && node.localName === 'a' && node.hasAttribute('href'));

  function addressOf(link) {
    // An SVG link keeps its address in an animated string.
    const href = typeof link.href === 'string' ? link.href : link.href.baseVal;
    try {
      return new URL(href, document.baseURI);
    } catch {
      return null;
    }
  }

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = linkIn(event);
    if (!link) return;
    const newWindow = (link.getAttribute('target') || '').toLowerCase() === '_blank';
    if (!newWindow && !event.ctrlKey && !event.shiftKey) return;
    const address = addressOf(link);
    if (!address || !HANDED_OVER.has(address.protocol)) return;
    event.preventDefault();
    ipc.invoke('opener.open_url', { url: address.href }).catch((error) => console.error('opening a link failed:', error));
  });
})();
