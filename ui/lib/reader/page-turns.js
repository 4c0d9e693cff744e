// Page arithmetic of the reader: where Previous and Next lead, and the PDF zoom's steps and limits.

export const ZOOM = Object.freeze({ step: 0.15, min: 0.4, max: 3.0, fitMax: 2.5 });
export const FONT_SIZE = Object.freeze({ min: 11, max: 28 });

function clamp(value, min, max) {
  return Math.min(max, Math.max(min, value));
}

// The page Previous goes to, or null when there is none: a spread steps back two pages, never
// below page 1.
export function previousPage(page, { spread = false } = {}) {
  if (page <= 1) return null;
  return Math.max(1, page - (spread ? 2 : 1));
}

// The page Next goes to, or null when that page does not exist.
export function nextPage(page, total, { spread = false } = {}) {
  const target = page + (spread ? 2 : 1);
  return target <= total ? target : null;
}

export function clampPage(page, total) {
  return clamp(Math.trunc(page), 1, Math.max(1, total));
}

// One zoom step in or out (direction +1 or -1), kept within the limits; rounded so that repeated
// steps do not gather floating-point dust in the shown percentage.
export function zoomStep(zoom, direction) {
  const next = clamp(zoom + direction * ZOOM.step, ZOOM.min, ZOOM.max);
  return Math.round(next * 10000) / 10000;
}

// The zoom at which a page of pageWidth (at scale 1) fills areaWidth less a margin; null when
// either width is unknown.
export function fitZoom(areaWidth, pageWidth, margin) {
  if (!(areaWidth > 0) || !(pageWidth > 0)) return null;
  return clamp((areaWidth - margin) / pageWidth, ZOOM.min, ZOOM.fitMax);
}

export function zoomPercent(zoom) {
  return `${Math.round(zoom * 100)}%`;
}

export function fontSizeStep(size, direction) {
  return clamp(size + direction, FONT_SIZE.min, FONT_SIZE.max);
}
