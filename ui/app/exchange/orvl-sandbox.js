// The sandbox of a received bundle: its annotations are shown apart from the reader's own (the
// banner, the notes panel's teal items) and are stored only when the reader integrates them. It
// lives while the bundle's book is open and ends with the next book.
//
// Page-wide values read by other sections: window._orvlSandboxAnnotations (null or the sandbox),
// window._orvlSandboxIntegrated, state._pendingOrvlSource (the source, for the new library record).

import { integrableRecords, integratedSubjects, SANDBOX_TEXTS } from '../../lib/exchange/orvl-integrate.js';
import { HL_STYLES } from '../../lib/annotations/mark-css.js';
import { MAX_SUBJECTS, firstDistinct } from '../../lib/library/name-lists.js';
import { callFeature, hasFeature, tryFeature } from '../chrome/features.js';
import { notify, showConfirm } from '../chrome/notifications.js';
import { persist, state } from '../chrome/state-record.js';
import { unsavedText, withoutUnsaved } from '../../lib/exchange/unsaved-records.js';
import { newRecordId } from '../annotations/highlights.js';
import { getSubjectList, saveSubjectList } from '../library/subject-list.js';
import { textElement } from '../chrome/dialog-parts.js';

const BANNER_ID = 'orvl-sandbox-banner';
const NARROW_WINDOW_MAX = 900;
const STYLE_QUESTION_DELAY_MS = 400;

window._orvlSandboxAnnotations = null;
window._orvlSandboxIntegrated = false;

const pending = () => (window._orvlSandboxIntegrated ? null : window._orvlSandboxAnnotations);

export function setOrvlSandbox(sandbox) {
  window._orvlSandboxAnnotations = sandbox;
  window._orvlSandboxIntegrated = false;
  state._pendingOrvlSource = sandbox.source;
}

function removeBanner() {
  document.getElementById(BANNER_ID)?.remove();
}

export function clearOrvlSandbox() {
  const had = window._orvlSandboxAnnotations !== null;
  window._orvlSandboxAnnotations = null;
  window._orvlSandboxIntegrated = false;
  state._pendingOrvlSource = null;
  removeBanner();
  if (had) tryFeature('renderNotesPanel');
}

// Another book than the bundle's own ends the sandbox.
const earlierResetReader = window.resetReader;
export function resetReader(keepBundle = false, ...rest) {
  earlierResetReader(keepBundle, ...rest);
  if (!keepBundle) clearOrvlSandbox();
}

// Each copy handed to the notes panel, to the sandbox record it was made from: the bundle's ids are
// the sender's and may be any reader's too (or repeat within the bundle), so a copy is told by itself.
const copiesOf = new WeakMap();

// The notes panel's copies: each marked as the bundle's.
export function getOrvlSandboxedHighlights() {
  const sandbox = pending();
  if (!sandbox) return [];
  return sandbox.highlights.map((record) => {
    const copy = { ...record, _sandboxed: true, _sandboxSource: sandbox.source };
    copiesOf.set(copy, record);
    return copy;
  });
}

// Takes one shared highlight out of the sandbox (it will not be integrated); the reader's own
// records are never touched.
export function removeOrvlSandboxHighlight(copy) {
  const sandbox = pending();
  const record = copy && copiesOf.get(copy);
  if (!sandbox || !record) return;
  sandbox.highlights = sandbox.highlights.filter((kept) => kept !== record);
  tryFeature('renderNotesPanel');
  if (document.getElementById(BANNER_ID)) showOrvlSandboxBanner();
}

function bannerButton(className, label, action) {
  const button = textElement('button', `orvl-banner-btn ${className}`, label);
  button.type = 'button';
  button.addEventListener('click', action);
  return button;
}

// Built from elements with the source set as text: a bundle's title never becomes markup.
export function showOrvlSandboxBanner() {
  const sandbox = pending();
  removeBanner();
  if (!sandbox) return;
  const banner = textElement('div');
  banner.id = BANNER_ID;
  banner.setAttribute('role', 'status');

  const title = textElement('div', 'orvl-banner-title');
  title.append(textElement('span', 'orvl-banner-icon', '✎'), ` ${SANDBOX_TEXTS.title}`);
  if (sandbox.source) title.append(` from "${sandbox.source}"`);
  const counts = textElement('div', 'orvl-banner-counts', SANDBOX_TEXTS.counts(sandbox));

  const buttons = textElement('div', 'orvl-banner-buttons');
  buttons.append(
    bannerButton('orvl-banner-view', SANDBOX_TEXTS.view, () => viewOrvlAnnotations()),
    bannerButton('orvl-banner-integrate', SANDBOX_TEXTS.integrate, () => integrateOrvlAnnotations()),
    bannerButton('orvl-banner-dismiss', SANDBOX_TEXTS.dismiss, removeBanner),
  );
  banner.append(title, counts, buttons);
  document.body.append(banner);
}

function showPanel() {
  const panel = document.getElementById('panel');
  if (window.innerWidth <= NARROW_WINDOW_MAX) {
    panel?.classList.add('panel-mobile-open');
    return;
  }
  panel?.classList.remove('collapsed');
  state.panelOpen = true;
}

export function viewOrvlAnnotations() {
  if (!pending()) return;
  callFeature('switchPTab', 'notes');
  showPanel();
  tryFeature('renderNotesPanel');
  notify(SANDBOX_TEXTS.shown);
}

// The record is written once, in its turn among the other writes of it, with the bundle mark (when
// it has none yet) and the merged subjects together; a failure is the console's.
function updateLibraryRecord(sandbox) {
  const id = state._libId;
  if (!id || !hasFeature('libUpdate')) return;
  window.libUpdate(id, (current) => {
    const fields = {};
    if (!current._fromOrvl) Object.assign(fields, { _fromOrvl: true, _orvlSource: sandbox.source });
    if (sandbox.subjects.length > 0) fields.subjects = integratedSubjects(current.subjects, sandbox.subjects);
    return fields;
  }).catch((failure) => console.warn('marking the library record of the bundle failed:', failure));
}

function askForStyle(style) {
  if (!HL_STYLES.includes(style) || style === callFeature('getHlStyle')) return;
  setTimeout(() => {
    showConfirm(SANDBOX_TEXTS.styleQuestion(style), () => callFeature('setHlStyle', style), { confirmLabel: 'Apply', cancelLabel: 'Keep mine' });
  }, STYLE_QUESTION_DELAY_MS);
}

function integrate(sandbox) {
  updateLibraryRecord(sandbox);
  const added = integrableRecords({
    sandbox,
    highlights: state.highlights,
    bookmarks: state.bookmarks,
    bookKey: callFeature('getCurrentBookKey') ?? null,
    source: sandbox.source,
    newId: newRecordId,
  });
  state.highlights.push(...added.highlights);
  state.bookmarks.push(...added.bookmarks);
  if (sandbox.subjects.length > 0) saveSubjectList(firstDistinct([...getSubjectList(), ...sandbox.subjects], MAX_SUBJECTS));

  const saving = persist();
  window._orvlSandboxIntegrated = true;
  window._orvlSandboxAnnotations = null;
  removeBanner();
  tryFeature('renderNotesPanel');
  tryFeature('renderBookmarks');
  tryFeature('restoreHighlights');
  reportIntegration(saving, added);
  askForStyle(sandbox.hlStyle);
}

// "Integrated …" only for what reached the disk: a list whose write failed keeps none of the
// bundle's records, and the toast names them.
async function reportIntegration(saving, added) {
  const { lists, unsaved } = withoutUnsaved(state, added, await saving);
  if (unsaved.length === 0) {
    notify(SANDBOX_TEXTS.integrated(added.highlights.length, added.bookmarks.length));
    return;
  }
  Object.assign(state, lists);
  persist();
  tryFeature('renderNotesPanel');
  tryFeature('renderBookmarks');
  tryFeature('restoreHighlights');
  notify(unsaved.map((missing) => unsavedText(missing, 'bundle')).join('; '));
}

export function integrateOrvlAnnotations() {
  const sandbox = pending();
  if (!sandbox) return;
  showConfirm(SANDBOX_TEXTS.confirm(sandbox), () => {
    // The sandbox may have ended (another book) while the question stood.
    if (pending() === sandbox) integrate(sandbox);
  }, { confirmLabel: 'Integrate' });
}

Object.assign(window, { resetReader, showOrvlSandboxBanner, getOrvlSandboxedHighlights, removeOrvlSandboxHighlight, viewOrvlAnnotations, integrateOrvlAnnotations });
