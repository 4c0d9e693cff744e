// The web-font stylesheet. Its service's address is the setting below; empty by default, so that the
// program reaches no outside service unasked: the fonts shipped inside the program then serve.

import { webFontStylesheetUrl } from '../../lib/chrome/web-fonts.js';

export const WEBFONT_SERVICE_KEY = 'orvel_webfont_service';
const LINK_ID = 'webfont-css';

// Links the stylesheet named by the setting, replacing one linked before for another address.
export function loadWebFonts() {
  const href = webFontStylesheetUrl(window.localStorage.getItem(WEBFONT_SERVICE_KEY));
  const linked = document.getElementById(LINK_ID);
  if (!href) {
    linked?.remove();
    return;
  }
  if (linked?.getAttribute('href') === href) return;
  const link = document.createElement('link');
  link.id = LINK_ID;
  link.rel = 'stylesheet';
  link.href = href;
  link.addEventListener('error', () => console.warn(`the web-font stylesheet could not be loaded (${href}); the fallback fonts serve`));
  if (linked) linked.replaceWith(link);
  else document.head.append(link);
}
