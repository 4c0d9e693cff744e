// Pixels of an opaque RGB pixel map (MuPDF's, three bytes a pixel, rows `stride` bytes apart) as
// the RGBA bytes a canvas takes. MuPDF's pixel maps with alpha are premultiplied, which a canvas
// would show with dark fringes, so pages are drawn opaque and the alpha byte is set here.
export function rgbToRgba(rgb, width, height, stride, rgba = new Uint8ClampedArray(width * height * 4)) {
  let out = 0;
  for (let y = 0; y < height; y++) {
    let at = y * stride;
    for (let x = 0; x < width; x++) {
      rgba[out] = rgb[at];
      rgba[out + 1] = rgb[at + 1];
      rgba[out + 2] = rgb[at + 2];
      rgba[out + 3] = 255;
      out += 4;
      at += 3;
    }
  }
  return rgba;
}
