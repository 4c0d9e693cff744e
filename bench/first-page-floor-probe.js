// The floor of showing a book's first page, in a plain page of MiniBrowser (the same engine as the
// reader's): a text book's bytes read and decoded whole and its first 3,000 characters painted, or a
// comic's archive directory read from the end of the file and its first image (in name order) read
// through File.slice and painted. Served by bench/minibrowser-probe.mjs; bench/first-pages.mjs calls
// openBook.
import { nextPaint } from '/page-timing.js';

const FIRST_CHARACTERS = 3000;
const END_RECORD = 0x06054b50;
const CENTRAL_ENTRY = 0x02014b50;
const END_SEARCH = 22 + 0xffff;
const IMAGE = /\.(png|jpe?g|gif|webp)$/i;

async function paintText(blob) {
  const text = new TextDecoder().decode(await blob.arrayBuffer());
  const shown = document.createElement('div');
  shown.style.cssText = 'white-space:pre-wrap;max-width:720px;margin:0 auto;font:18px/1.6 Georgia,serif';
  shown.textContent = text.slice(0, FIRST_CHARACTERS);
  document.body.replaceChildren(shown);
  await nextPaint();
  return text.length;
}

// The archive's entries from its central directory, read from the end of the file.
async function directory(blob) {
  const tailStart = Math.max(0, blob.size - END_SEARCH);
  const tail = new DataView(await blob.slice(tailStart).arrayBuffer());
  let end = tail.byteLength - 22;
  while (end >= 0 && tail.getUint32(end, true) !== END_RECORD) end -= 1;
  if (end < 0) throw new Error('no end record');
  const size = tail.getUint32(end + 12, true);
  const offset = tail.getUint32(end + 16, true);
  const list = new DataView(await blob.slice(offset, offset + size).arrayBuffer());
  const entries = [];
  for (let at = 0; at + 46 <= list.byteLength && list.getUint32(at, true) === CENTRAL_ENTRY;) {
    const nameLength = list.getUint16(at + 28, true);
    const skip = nameLength + list.getUint16(at + 30, true) + list.getUint16(at + 32, true);
    entries.push({
      name: new TextDecoder().decode(new Uint8Array(list.buffer, at + 46, nameLength)),
      method: list.getUint16(at + 10, true),
      size: list.getUint32(at + 20, true),
      local: list.getUint32(at + 42, true),
    });
    at += 46 + skip;
  }
  return entries;
}

async function paintFirstImage(blob) {
  const entries = (await directory(blob)).filter(({ name }) => IMAGE.test(name))
    .sort((a, b) => a.name.localeCompare(b.name, undefined, { numeric: true }));
  const { local, size, method } = entries[0];
  const header = new DataView(await blob.slice(local, local + 30).arrayBuffer());
  const start = local + 30 + header.getUint16(26, true) + header.getUint16(28, true);
  let data = blob.slice(start, start + size);
  if (method === 8) data = await new Response(data.stream().pipeThrough(new DecompressionStream('deflate-raw'))).blob();
  const image = new Image();
  const address = URL.createObjectURL(data);
  image.src = address;
  await image.decode();
  document.body.replaceChildren(image);
  await nextPaint();
  URL.revokeObjectURL(address);
  return entries.length;
}

// `runs` times: from the book's bytes at hand (a Blob, as a picked file is) to its first page
// painted, in ms.
window.openBook = async (url, kind, runs) => {
  const blob = await (await fetch(url)).blob();
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    document.body.replaceChildren();
    await nextPaint();
    const started = performance.now();
    await (kind === 'comic' ? paintFirstImage(blob) : paintText(blob));
    times.push(performance.now() - started);
  }
  return { times };
};

document.documentElement.dataset.ready = 'yes';
