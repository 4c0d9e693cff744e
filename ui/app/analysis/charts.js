// The analysis panel's canvases: the chapter chart (lexical density and TTR per chapter), the
// sentiment arc, and the small sparklines of keywords, the word look-up and the entity page.

import { FALLBACK_GOLD, sparkBarColor } from '../../lib/analysis/panel-figures.js';
import { state } from '../chrome/state-record.js';

const DEFAULT_CHART_WIDTH = 276;
const DEFAULT_BAR_WIDTH = 460;
const CHAPTER_CHART_HEIGHT = 120;
const SENTIMENT_CHART_HEIGHT = 100;
const LABEL_FONT = '9px sans-serif';

export function cssVar(name, fallback = '') {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || fallback;
}

// A drawing surface of width × height CSS pixels, sharp on the device's pixels; cleared.
function scaledContext(canvas, width, height) {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.height = `${height}px`;
  const context = canvas.getContext('2d');
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  return context;
}

// A full-width chart canvas shown with its cleared surface, or hidden (null) with under two points.
function shownChart(id, points, height) {
  const canvas = document.getElementById(id);
  if (!canvas) return null;
  canvas.hidden = points < 2;
  if (canvas.hidden) return null;
  const width = canvas.clientWidth || DEFAULT_CHART_WIDTH;
  return { context: scaledContext(canvas, width, height), width, height };
}

function polyline(context, points, color) {
  context.strokeStyle = color;
  context.lineWidth = 1.5;
  context.lineJoin = 'round';
  context.beginPath();
  points.forEach(([x, y], i) => (i ? context.lineTo(x, y) : context.moveTo(x, y)));
  context.stroke();
}

export function renderChapterChart() {
  const figures = state.nlp?.chapterNLP ?? [];
  const chart = shownChart('chapter-chart', figures.length, CHAPTER_CHART_HEIGHT);
  if (!chart) return;
  const { context, width, height } = chart;
  const plotWidth = width - 40;
  const plotHeight = height - 30;
  const [ink4, gold, teal, paper3] = ['--ink4', '--gold', '--teal', '--paper3'].map((name) => cssVar(name));

  context.font = LABEL_FONT;
  context.textAlign = 'right';
  for (let i = 0; i <= 4; i += 1) {
    const y = 10 + plotHeight - (i / 4) * plotHeight;
    context.strokeStyle = paper3;
    context.lineWidth = 0.5;
    context.beginPath();
    context.moveTo(30, y);
    context.lineTo(30 + plotWidth, y);
    context.stroke();
    context.fillStyle = ink4;
    context.fillText(`${i * 25}%`, 26, y + 3);
  }
  const n = figures.length;
  for (const [key, color] of [['ld', gold], ['ttr', teal]]) {
    const points = figures.map((figure, i) => [30 + (i / (n - 1)) * plotWidth, 10 + plotHeight - Math.min(1, figure[key]) * plotHeight]);
    polyline(context, points, color);
    context.fillStyle = color;
    for (const [x, y] of points) {
      context.beginPath();
      context.arc(x, y, 2.5, 0, Math.PI * 2);
      context.fill();
    }
  }
  context.textAlign = 'left';
  for (const [x, color, label] of [[30, gold, 'LD'], [66, teal, 'TTR']]) {
    context.fillStyle = color;
    context.fillRect(x, height - 14, 10, 6);
    context.fillStyle = ink4;
    context.fillText(label, x + 13, height - 8);
  }
}

export function renderSentimentChart() {
  const arc = state.nlp?.sentimentArc ?? [];
  const chart = shownChart('sentiment-chart', arc.length, SENTIMENT_CHART_HEIGHT);
  if (!chart) return;
  const { context, width, height } = chart;
  const plotWidth = width - 36;
  const plotHeight = height - 32;
  const middle = 12 + plotHeight / 2;
  const ink4 = cssVar('--ink4');

  context.strokeStyle = cssVar('--paper3');
  context.lineWidth = 0.5;
  context.setLineDash([3, 3]);
  context.beginPath();
  context.moveTo(28, middle);
  context.lineTo(28 + plotWidth, middle);
  context.stroke();
  context.setLineDash([]);
  context.font = LABEL_FONT;
  context.textAlign = 'right';
  context.fillStyle = ink4;
  context.fillText('+', 25, 18);
  context.fillText('\u2212', 25, height - 17);

  const n = arc.length;
  const points = arc.map((entry, i) => [28 + (i / (n - 1)) * plotWidth, middle - entry.score * (plotHeight / 2)]);
  for (let i = 0; i < n - 1; i += 1) {
    const [[x1, y1], [x2, y2]] = [points[i], points[i + 1]];
    context.fillStyle = (y1 + y2) / 2 < middle ? 'rgba(42,125,111,0.15)' : 'rgba(155,58,74,0.15)';
    context.fillRect(x1, Math.min(y1, y2), x2 - x1, Math.abs(y2 - y1) + 1);
  }
  polyline(context, points, cssVar('--gold'));

  context.font = '8px sans-serif';
  context.textAlign = 'center';
  context.fillStyle = ink4;
  const step = Math.max(1, Math.floor(n / 6));
  for (let i = 0; i < n; i += step) context.fillText(String(arc[i].title ?? '').slice(0, 12), points[i][0], height - 2);
}

// A line chart 40 × 16 against a maximum, or, given a colour, a bar chart over the canvas's width.
export function drawSparkline(canvas, values, maxOrColor) {
  if (!canvas || !Array.isArray(values) || values.length < 2) return;
  const count = values.length;
  if (typeof maxOrColor === 'string') {
    const width = canvas.clientWidth || DEFAULT_BAR_WIDTH;
    const height = 28;
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    context.clearRect(0, 0, width, height);
    const most = Math.max(...values, 1);
    const slot = width / count;
    context.fillStyle = `${sparkBarColor(maxOrColor)}55`;
    values.forEach((value, i) => {
      const barHeight = (value / most) * 24;
      context.fillRect(i * slot + 1, height - 2 - barHeight, slot - 2, barHeight);
    });
    return;
  }
  const width = 40;
  const height = 16;
  const context = scaledContext(canvas, width, height);
  canvas.style.width = `${width}px`;
  const most = maxOrColor || Math.max(...values, 1);
  context.strokeStyle = cssVar('--gold', FALLBACK_GOLD);
  context.lineWidth = 1;
  context.beginPath();
  values.forEach((value, i) => {
    const x = (i / (count - 1)) * width;
    const y = height - (value / most) * 14 - 1;
    if (i) context.lineTo(x, y);
    else context.moveTo(x, y);
  });
  context.stroke();
}

Object.assign(window, { renderChapterChart, renderSentimentChart, drawSparkline });
