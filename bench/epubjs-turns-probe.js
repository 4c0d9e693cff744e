// epub.js alone in a plain page of MiniBrowser, turning pages within one section it has laid out:
// the book opened from its bytes in memory, its first section shown paginated in an 800 × 600 box,
// then each ArrowRight pressed turns to the next page of that section (a scroll of its frame).
// Served with the npm packages by bench/epubjs-in-minibrowser.mjs; the bench calls openBook, then
// presses the keys and reads window.turnTimes.
import { nextPaint, timeKeysToPaint } from '/page-timing.js';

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

window.openBook = async (url) => {
  const data = await (await fetch(url)).arrayBuffer();
  const container = document.createElement('div');
  container.style.cssText = 'width:800px;height:600px';
  document.body.replaceChildren(container);
  const book = window.ePub();
  await book.open(data, 'binary');
  const rendition = book.renderTo(container, { width: 800, height: 600, spread: 'none', flow: 'paginated', method: 'srcdoc' });
  await rendition.display();
  await nextPaint();
  window.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowRight') rendition.next();
  });
  window.turnTimes = timeKeysToPaint();
  const frame = container.querySelector('iframe');
  return { sectionPages: Math.round((frame?.contentDocument?.documentElement.scrollWidth ?? 0) / 800) };
};
document.documentElement.dataset.ready = 'yes';
