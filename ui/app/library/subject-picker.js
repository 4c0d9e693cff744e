// The subject picker: recommendations, the user's subjects and the taxonomy, filtered as the user
// types; a typed name of two characters or more can be added as it stands.

import { MAX_BOOK_SUBJECTS, pickerSections, slotsText } from '../../lib/library/subjects.js';
import { getSubjectList } from './subject-list.js';
import { recommendSubjectsForBook } from './subjects.js';
import { textElement } from '../chrome/dialog-parts.js';

const MODAL_ID = 'subject-picker-modal';
const TITLE_LENGTH = 50;

export async function showSubjectPicker(record, onChoose) {
  document.getElementById(MODAL_ID)?.remove();
  const have = Array.isArray(record.subjects) ? record.subjects : [];
  const recommended = await recommendSubjectsForBook(record).catch(() => []);
  const master = getSubjectList();

  const overlay = textElement('div', 'subject-picker-overlay');
  overlay.id = MODAL_ID;
  const box = textElement('div', 'subject-picker-box');
  const header = textElement('div', 'subject-picker-header');
  const close = textElement('button', 'subject-picker-close', '\u2715');
  close.type = 'button';
  header.append(textElement('span', 'subject-picker-heading', 'Add subject'), close);
  const bookTitle = textElement('div', 'subject-picker-book', String(record.title || record.name || '').slice(0, TITLE_LENGTH));
  const field = textElement('input', 'subject-search');
  field.id = 'subject-search';
  field.type = 'text';
  field.placeholder = 'Search subjects or type your own\u2026';
  field.autocomplete = 'off';
  const body = textElement('div', 'subject-picker-body');
  const footer = textElement('div', 'subject-picker-footer', slotsText(Math.min(have.length, MAX_BOOK_SUBJECTS)));
  box.append(header, bookTitle, field, body, footer);
  overlay.append(box);

  const dismiss = () => overlay.remove();
  const choose = (name) => {
    dismiss();
    onChoose(name);
  };
  const rebuild = () => {
    const { addCustom, sections } = pickerSections(field.value, { recommended, master, have });
    body.replaceChildren();
    if (addCustom) {
      const add = textElement('button', 'subject-add-custom', `Add \u201c${addCustom}\u201d`);
      add.type = 'button';
      add.addEventListener('click', () => choose(addCustom));
      body.append(add);
    }
    for (const { heading, chips } of sections) {
      body.append(textElement('div', 'subject-picker-section', heading));
      const row = textElement('div', 'subject-picker-chips');
      for (const { name, highlighted } of chips) {
        const item = textElement('button', `subject-chip${highlighted ? ' recommended' : ''}`, highlighted ? `\u2726 ${name}` : name);
        item.type = 'button';
        item.addEventListener('click', () => choose(name));
        row.append(item);
      }
      body.append(row);
    }
  };
  field.addEventListener('input', rebuild);
  field.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter' && field.value.trim()) choose(field.value.trim());
    else if (event.key === 'Escape') dismiss();
  });
  close.addEventListener('click', dismiss);
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) dismiss();
  });
  rebuild();
  document.body.append(overlay);
  field.focus();
}

Object.assign(window, { showSubjectPicker });
