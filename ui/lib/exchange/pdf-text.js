// The pen every PDF of the program writes its text with. A text is split into runs by the face that
// has each character (pdf-faces.js); the runs are measured, wrapped and drawn one after another on
// the same line, and an embedded face is loaded and added to the document the first time a run
// needs it, so no text can reach a face the document lacks and an unused face costs nothing.
// Right-to-left text is shaped (Arabic letter forms) and put into visual order over the whole line
// before it is cut into runs, so a line mixing scripts reads in the right order.

import { PDF_FACES, PDF_FACE_CHAINS, chainOf, faceRuns, isStandardChar } from './pdf-faces.js';
import { breakPieces, clusters } from './line-breaks.js';
import { binaryString, standInFont, subsetFont } from './font-subset.js';

const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/u;
// jsPDF's own reordering is turned off for runs that are already in visual order.
const AS_IS = { isInputVisual: true, isOutputVisual: true, isInputRtl: false, isOutputRtl: false };
const WIDTH_CACHE_LIMIT = 50_000;

// jsPDF (4.2) parses a face's whole file for each document it is added to: the character map of a
// CJK face alone takes 0.1 to 0.2 s. A face parsed once is kept in `parsedFaces` (the caller's, to
// share across documents); a later document parses a one-glyph stand-in of the same names and is
// given a view of the kept face with its own record of the glyphs it draws.
// The view is a shallow copy, not an object over the kept one: jsPDF asks the face for its own
// property "cmap" before it draws a character.
function documentFace(parsed) {
  return Object.assign(Object.create(Object.getPrototypeOf(parsed)), parsed, {
    Unicode: { encoding: {}, kerning: {}, widths: [] },
    glyIdsUsed: [0],
    toUnicode: {},
    subset: { encode: (glyphIds) => subsetFont(parsed.rawData, glyphIds) },
  });
}

// doc: a jsPDF document; covers(entry, code): the coverage lookup; loadFace(entry): the face's
// TrueType file as a string of one character per byte; Bidi: jsPDF's bidirectional-text engine (the
// class's __bidiEngine__); parsedFaces: a Map kept across documents.
export function createPdfPen(doc, { covers, loadFace, Bidi, parsedFaces = new Map() }) {
  let family = 'helvetica';
  let style = 'normal';
  let size = doc.getFontSize();
  const added = new Map();
  const unitWidths = new Map();
  const bidi = Bidi ? new Bidi({ isInputVisual: false, isOutputVisual: true, isOutputRtl: false }) : null;

  async function addFaceNow(entry) {
    const { file, family: faceFamily, style: faceStyle } = PDF_FACES[entry];
    const parsed = parsedFaces.get(entry);
    doc.addFileToVFS(file, parsed ? parsed.standIn : await loadFace(entry));
    doc.addFont(file, faceFamily, faceStyle, undefined, 'Identity-H');
    const font = doc.getFont(faceFamily, faceStyle);
    if (!parsed) parsedFaces.set(entry, { face: font.metadata, standIn: binaryString(standInFont(font.metadata.rawData)) });
    font.metadata = documentFace(parsedFaces.get(entry).face);
  }

  function addFace(entry) {
    if (!added.has(entry)) {
      added.set(entry, addFaceNow(entry));
      added.get(entry).catch(() => added.delete(entry));
    }
    return added.get(entry);
  }

  // The runs of a text in the current style, every face they need added to the document.
  async function runsOf(text) {
    const value = String(text ?? '');
    if ([...value].every(isStandardChar)) return [{ face: null, text: value }];
    const runs = faceRuns(value, PDF_FACE_CHAINS[chainOf(style)], covers);
    await Promise.all([...new Set(runs.map((run) => run.face).filter(Boolean))].map(addFace));
    return runs;
  }

  function useFace(face) {
    if (face === null) doc.setFont(family, style);
    else doc.setFont(PDF_FACES[face].family, PDF_FACES[face].style);
  }

  function runWidth(face, text) {
    const key = `${face}\u0000${style}\u0000${family}\u0000${text}`;
    let unit = unitWidths.get(key);
    if (unit === undefined) {
      useFace(face);
      unit = doc.getStringUnitWidth(text);
      if (unitWidths.size > WIDTH_CACHE_LIMIT) unitWidths.clear();
      unitWidths.set(key, unit);
    }
    return (unit * size) / doc.internal.scaleFactor;
  }

  const widthOfRuns = (runs) => runs.reduce((sum, run) => sum + runWidth(run.face, run.text), 0);

  // A text's characters with the face of each, to measure any slice [from, to) of it by its runs.
  function charFaces(runs) {
    const chars = [];
    const faces = [];
    for (const run of runs) {
      for (const char of run.text) {
        chars.push(char);
        faces.push(run.face);
      }
    }
    return (from, to) => {
      const out = [];
      for (let index = from; index < to; index += 1) {
        const last = out[out.length - 1];
        if (last && last.face === faces[index]) last.text += chars[index];
        else out.push({ face: faces[index], text: chars[index] });
      }
      return out;
    };
  }

  // The runs of one line in visual order: Arabic letters take their joined forms, and the whole
  // line is reordered by the bidirectional algorithm, each character keeping its face.
  function visualRuns(runs) {
    const text = runs.map((run) => run.text).join('');
    if (!bidi || !RIGHT_TO_LEFT.test(text)) return runs;
    const shaped = runs.map((run) => ({ face: run.face, text: run.face === null ? run.text : doc.processArabic(run.text) }));
    const units = shaped.flatMap((run) => [...run.text].map((char) => ({ face: run.face, char })));
    const logical = units.map((unit) => unit.char).join('');
    // The engine works on UTF-16 units: map[k] is the unit of the logical text shown at k.
    const unitFaces = units.flatMap((unit) => Array(unit.char.length).fill(unit.face));
    const map = [];
    const visual = bidi.doBidiReorder(logical, map);
    const out = [];
    for (let position = 0; position < visual.length; position += 1) {
      const face = unitFaces[map[position] ?? position] ?? null;
      const last = out[out.length - 1];
      if (last && last.face === face) last.text += visual[position];
      else out.push({ face, text: visual[position] });
    }
    return out;
  }

  async function drawLine(line, x, y, align) {
    const runs = visualRuns(await runsOf(line));
    const total = widthOfRuns(runs);
    let at = align === 'right' ? x - total : align === 'center' ? x - total / 2 : x;
    for (const run of runs) {
      useFace(run.face);
      doc.text(run.text, at, y, AS_IS);
      at += runWidth(run.face, run.text);
    }
  }

  // Greedy wrapping of one line without line feeds, measured across its runs; the spaces where a
  // line breaks are dropped.
  async function wrapLine(text, width) {
    const slice = charFaces(await runsOf(text));
    const measure = (from, length) => widthOfRuns(slice(from, from + length));
    const lines = [];
    let line = null;
    let spaces = { text: '', width: 0 };
    let at = 0;
    const push = () => {
      if (line) lines.push(line.text);
      line = null;
    };
    for (const piece of breakPieces(text)) {
      const length = [...piece.text].length;
      const pieceWidth = measure(at, length);
      if (line && line.width + spaces.width + pieceWidth > width) push();
      if (line) line = { text: line.text + spaces.text + piece.text, width: line.width + spaces.width + pieceWidth };
      else if (pieceWidth <= width) line = { text: piece.text, width: pieceWidth };
      else {
        let cut = at;
        for (const cluster of clusters(piece.text)) {
          const clusterLength = [...cluster].length;
          const clusterWidth = measure(cut, clusterLength);
          if (line && line.width + clusterWidth > width) push();
          line = { text: (line?.text ?? '') + cluster, width: (line?.width ?? 0) + clusterWidth };
          cut += clusterLength;
        }
      }
      const spaceLength = [...piece.space].length;
      spaces = { text: piece.space, width: spaceLength ? measure(at + length, spaceLength) : 0 };
      at += length + spaceLength;
    }
    push();
    return lines.length > 0 ? lines : [''];
  }

  return {
    doc,
    // The family (helvetica or times) and style of the standard font, and the size in points.
    font(nextFamily, nextStyle, nextSize) {
      family = nextFamily;
      style = nextStyle;
      doc.setFont(family, style);
      if (nextSize) {
        size = nextSize;
        doc.setFontSize(size);
      }
    },
    // Draws a text, or lines one below the other at the document's line height; align: "left",
    // "right" or "center" about x.
    async text(text, x, y, { align = 'left' } = {}) {
      const lines = (Array.isArray(text) ? text : [text]).flatMap((line) => String(line ?? '').split(/\r\n?|\n/));
      const step = (size * doc.getLineHeightFactor()) / doc.internal.scaleFactor;
      for (const [index, line] of lines.entries()) await drawLine(line, x, y + index * step, align);
      useFace(null);
    },
    // The text as lines no wider than width; its own line feeds always break.
    async split(text, width) {
      const lines = [];
      for (const part of String(text ?? '').replace(/\r\n?/g, '\n').split('\n')) lines.push(...(await wrapLine(part, width)));
      return lines;
    },
    async width(text) {
      return widthOfRuns(await runsOf(text));
    },
  };
}
