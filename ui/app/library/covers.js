// Book covers, as 200 × 280 JPEG data addresses: the real cover of a PDF (its first page, rendered
// small), an EPUB (its cover image) or a CBZ (its first image), and a generated colour cover for
// every other book.

import { openCappedZip } from '../../lib/archive/capped-zip.js';
import { COVER_HEIGHT, COVER_PALETTES, COVER_WIDTH, coverFit, drawColorCover, hashCode } from '../../lib/library/color-cover.js';
import { findEpubCover } from '../../lib/library/epub-cover.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import { state } from '../chrome/state-record.js';

const COLOR_COVER_QUALITY = 0.88;
const CROP_QUALITY = 0.82;
// The first page is rendered to fit 280 × 400 and never above 1.5 times its size: cheap for any page.
const PDF_RENDER_BOX = { width: 280, height: 400, maxScale: 1.5 };

function makeCanvas(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function fillCover(source, sourceWidth, sourceHeight) {
  const cover = makeCanvas(COVER_WIDTH, COVER_HEIGHT);
  const { x, y, width, height } = coverFit(sourceWidth, sourceHeight);
  cover.getContext('2d').drawImage(source, x, y, width, height);
  return cover;
}

export function generateColorCover(book) {
  const canvas = makeCanvas(COVER_WIDTH, COVER_HEIGHT);
  drawColorCover(canvas.getContext('2d'), book, cleanFileName);
  return canvas.toDataURL('image/jpeg', COLOR_COVER_QUALITY);
}

export function blobToDataUrl(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

async function decodedImage(address) {
  const image = new Image();
  image.src = address;
  await image.decode();
  return image;
}

// The image scaled to fill width × height and cut at the centre; an image that cannot be decoded is
// answered as it came.
export async function cropToDataUrl(address, width, height) {
  try {
    const image = await decodedImage(address);
    const canvas = makeCanvas(width, height);
    const fit = coverFit(image.naturalWidth, image.naturalHeight, width, height);
    canvas.getContext('2d').drawImage(image, fit.x, fit.y, fit.width, fit.height);
    return canvas.toDataURL('image/jpeg', CROP_QUALITY);
  } catch {
    return address;
  }
}

// The book's first page, drawn where the book is open (in its worker, see pdf-book.js).
async function pdfCover() {
  const book = state.pdfDoc;
  if (!book) return null;
  const [x0, y0, x1, y1] = await book.pageBounds(1);
  const scale = Math.min(PDF_RENDER_BOX.width / (x1 - x0), PDF_RENDER_BOX.height / (y1 - y0), PDF_RENDER_BOX.maxScale);
  const { pixels, width, height } = await book.pagePixels(1, scale);
  const page = makeCanvas(width, height);
  page.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
  return fillCover(page, width, height).toDataURL('image/jpeg', CROP_QUALITY);
}

// The candidates are read through the archive caps, as the book's other files are.
async function epubCover(bytes) {
  const found = await findEpubCover(await openCappedZip(bytes));
  return found ? blobToDataUrl(new Blob([found.bytes], { type: found.type })) : null;
}

// The cover of the open book, or null; a PDF or EPUB without a cover gets none (not a generated one).
export async function extractCover(fileType, bytes) {
  try {
    if (fileType === 'pdf') return await pdfCover();
    if (fileType === 'epub') return await epubCover(bytes);
    if (fileType === 'cbz' && state._cbzCoverDataUrl) return state._cbzCoverDataUrl;
    return generateColorCover({
      id: state._libId || state.fileName,
      name: state.fileName,
      title: state.bookTitle || '',
      fileType,
    });
  } catch (failure) {
    console.error('Cover extract failed:', failure);
    return null;
  }
}

Object.assign(window, { COVER_PALETTES, hashCode, generateColorCover, extractCover, cropToDataUrl, blobToDataUrl });
