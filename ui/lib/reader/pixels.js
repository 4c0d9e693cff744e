// A PDF page's pixels as a canvas takes them: RGBA, not premultiplied. MuPDF draws the page on
// opaque white in a pixel map with alpha, so every pixel stays opaque and its premultiplied
// colours are the plain ones: no pass over the pixels is needed (setting the alpha of an opaque RGB
// map's pixels took 8-9 ms a page in the page's engine).

// MuPDF's own rounding of a drawn page's box to whole pixels.
const PIXEL_EDGE = 0.001;

function pixelBox([x0, y0, x1, y1]) {
  return [Math.floor(x0 + PIXEL_EDGE), Math.floor(y0 + PIXEL_EDGE), Math.ceil(x1 - PIXEL_EDGE), Math.ceil(y1 - PIXEL_EDGE)];
}

// Draws `page` (a MuPDF page) at `scale` with `mupdf` and answers { pixels, width, height }. The
// pixels are copied into `spareFor(length)`'s buffer when it gives one of that length: a new
// buffer's memory costs more to touch for the first time than the copy.
export function drawPagePixels(mupdf, page, scale, spareFor = () => null) {
  const matrix = mupdf.Matrix.scale(scale, scale);
  const pixmap = new mupdf.Pixmap(mupdf.ColorSpace.DeviceRGB, pixelBox(mupdf.Rect.transform(page.getBounds(), matrix)), true);
  let device = null;
  try {
    pixmap.clear(255);
    device = new mupdf.DrawDevice(matrix, pixmap);
    page.run(device, mupdf.Matrix.identity);
    device.close();
    const drawn = pixmap.getPixels();
    const spare = spareFor(drawn.length);
    const pixels = spare?.length === drawn.length ? spare : new Uint8ClampedArray(drawn.length);
    pixels.set(drawn);
    return { pixels, width: pixmap.getWidth(), height: pixmap.getHeight() };
  } finally {
    device?.destroy();
    pixmap.destroy();
  }
}
