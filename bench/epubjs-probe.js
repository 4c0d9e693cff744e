// epub.js alone in a plain page of MiniBrowser, doing the reader's work with an EPUB: the book opened
// from its bytes in memory, its first section shown in a scrolled frame, then the text of every spine
// section read once. Served with the npm packages by bench/epubjs-in-minibrowser.mjs; the bench
// calls openBook.
import { longestPause, nextPaint } from '/page-timing.js';

function classicScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} did not load`));
    document.head.append(script);
  });
}

await classicScript('/node_modules/jszip/dist/jszip.min.js');
await classicScript('/node_modules/epubjs/dist/epub.min.js');

const bodyText = (contents) => (contents?.querySelector?.('body') ?? contents)?.textContent ?? '';

window.openBook = async (url, beatMs) => {
  const data = await (await fetch(url)).arrayBuffer();
  const container = document.createElement('div');
  container.style.cssText = 'width:800px;height:600px';
  document.body.replaceChildren(container);
  const started = performance.now();
  const { result, longestPauseMs, longestPauseAfterMarkMs } = await longestPause(async (markFirstPage) => {
    const book = window.ePub();
    await book.open(data, 'binary');
    const rendition = book.renderTo(container, { width: 800, height: 600, spread: 'none', flow: 'scrolled-doc', method: 'srcdoc' });
    await rendition.display();
    await nextPaint();
    const firstPageMs = performance.now() - started;
    markFirstPage();
    let characters = 0;
    for (const item of book.spine.spineItems) {
      characters += bodyText(await item.load(book.load.bind(book))).length;
      item.unload();
    }
    return { firstPageMs, allTextMs: performance.now() - started, characters };
  }, beatMs);
  return { ...result, longestPauseMs, textPauseMs: longestPauseAfterMarkMs };
};
document.documentElement.dataset.ready = 'yes';
