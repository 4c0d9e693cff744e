// The generated cover: one of twelve colour sets chosen from the book's id, the title wrapped into
// lines, and the drawing itself onto any 2D context of a 200 × 280 canvas.

export const COVER_WIDTH = 200;
export const COVER_HEIGHT = 280;

export const COVER_PALETTES = Object.freeze([
  { bg: '#1a3a5c', accent: '#4a9eca', text: '#e8f4f8' },
  { bg: '#6b1a1a', accent: '#c94040', text: '#fdf0f0' },
  { bg: '#1a4a2a', accent: '#3a9a5a', text: '#f0fdf4' },
  { bg: '#4a3a1a', accent: '#c8960a', text: '#fdf8e8' },
  { bg: '#3a1a5c', accent: '#8a5ada', text: '#f5f0fd' },
  { bg: '#1a3a4a', accent: '#2a8a9a', text: '#f0fafa' },
  { bg: '#5c3a1a', accent: '#c87030', text: '#fdf4e8' },
  { bg: '#1a1a3a', accent: '#5050c0', text: '#f0f0fd' },
  { bg: '#3a1a1a', accent: '#a04040', text: '#fdf0f0' },
  { bg: '#0a2a1a', accent: '#208060', text: '#eefaf5' },
  { bg: '#2a2a0a', accent: '#908020', text: '#fdfbea' },
  { bg: '#2c1654', accent: '#7952c2', text: '#f3eeff' },
]);

const TITLE_FONT = 'bold 13px "IBM Plex Sans", sans-serif';
const SUBTITLE_FONT = '11px "IBM Plex Sans", sans-serif';
const TITLE_WIDTH = 155;
const TITLE_X = 18;
const LINE_STEP = 20;
const MAX_LINES = 7;

// h = 31 × h + c over the UTF-16 units, wrapped to a signed 32-bit integer; its absolute value.
export function hashCode(text) {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(31, h) + text.charCodeAt(i)) | 0;
  return Math.abs(h);
}

export function paletteFor(book) {
  return COVER_PALETTES[hashCode(String(book?.id || book?.name || '')) % COVER_PALETTES.length];
}

// Words split at single spaces go onto a line while the line stays within maxWidth; a word wider
// than that stands alone on its own line.
export function wrapTitle(title, measure, maxWidth = TITLE_WIDTH) {
  const lines = [];
  let line = '';
  for (const word of title.split(' ')) {
    const candidate = line ? `${line} ${word}` : word;
    if (!line || measure(candidate) <= maxWidth) {
      line = candidate;
    } else {
      lines.push(line);
      line = word;
    }
  }
  if (line) lines.push(line);
  return lines;
}

// Baselines of the lines drawn: the block rises with its length, never above y = 40, and at most
// seven lines are drawn.
export function titleBaselines(lineCount) {
  const first = Math.max(40, 100 - 16 * lineCount);
  return Array.from({ length: Math.min(lineCount, MAX_LINES) }, (_, i) => first + i * LINE_STEP);
}

// Draws the cover; cleanName turns a file name into a display title.
export function drawColorCover(ctx, book, cleanName) {
  const palette = paletteFor(book);
  ctx.fillStyle = palette.bg;
  ctx.fillRect(0, 0, COVER_WIDTH, COVER_HEIGHT);

  ctx.strokeStyle = 'rgba(255,255,255,0.04)';
  ctx.lineWidth = 1;
  for (let y = 0; y < COVER_HEIGHT; y += 8) {
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(COVER_WIDTH, y);
    ctx.stroke();
  }

  ctx.fillStyle = palette.accent;
  ctx.fillRect(0, 0, 5, COVER_HEIGHT);
  ctx.globalAlpha = 0.3;
  ctx.fillRect(0, 240, COVER_WIDTH, 40);
  ctx.globalAlpha = 1;

  const title = String(book?.title || cleanName(String(book?.name ?? ''))).toUpperCase();
  ctx.font = TITLE_FONT;
  ctx.fillStyle = palette.text;
  ctx.textAlign = 'left';
  const lines = wrapTitle(title, (text) => ctx.measureText(text).width);
  ctx.globalAlpha = 0.95;
  titleBaselines(lines.length).forEach((y, i) => ctx.fillText(lines[i], TITLE_X, y));

  ctx.font = SUBTITLE_FONT;
  ctx.fillStyle = palette.accent;
  ctx.globalAlpha = 0.7;
  ctx.fillText(String(book?.fileType ?? '').toUpperCase(), TITLE_X, 258);
  ctx.globalAlpha = 1;
}

// Where to draw a source of sw × sh so that it fills width × height, centred: the overflow is cut
// equally from both sides (a landscape page loses its left and right edges on a portrait cover).
export function coverFit(sw, sh, width = COVER_WIDTH, height = COVER_HEIGHT) {
  const factor = Math.max(width / sw, height / sh);
  const w = sw * factor;
  const h = sh * factor;
  return { x: (width - w) / 2, y: (height - h) / 2, width: w, height: h };
}
