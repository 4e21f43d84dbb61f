// What the parent's screens share: the PIN field, their header and footer, menus, and the way a
// screen shows an error or the state after a change.

import { lookupText as t, formatDuration } from '../texts.js';
import { brandFooter, brandMark, el } from '../view.js';

export const extraChoices = [15, 30, 60];

// A PIN field with its label: hidden, numbers keyboard, 4 to 8 digits; a `fresh` PIN is marked
// as a new password, any other is never remembered by the engine.
export function pinField({ id, label, fresh = false, autofocus = true }) {
  return [
    el('label', { for: id, text: label }),
    el('input', { id, type: 'password', inputmode: 'numeric', maxlength: 8, required: true, class: 'pin-field', dir: 'ltr',
      autocomplete: fresh ? 'new-password' : 'off', autocapitalize: 'off', spellcheck: 'false', 'data-autofocus': autofocus || null }),
  ];
}

// Escape on a parent's form does what its Cancel or Back button does.
export function onEscape(action) {
  return (event) => {
    if (event.key === 'Escape' && !event.defaultPrevented) {
      event.preventDefault();
      action();
    }
  };
}

// Shows an error in a line, and empties and focuses the PIN field when one is given.
export async function showError(app, line, error, field = null) {
  const text = await app.errorText(error);
  line.textContent = text;
  if (field) {
    field.value = '';
    field.focus();
  }
}

export function heading(level, key, id) {
  return el(level, { id, text: t(key) });
}

// After a change to the list: the state read again and the manage screen drawn anew.
export async function afterChange(app, screen, extra = {}) {
  await app.refresh();
  app.showScreen({ name: 'manage', pin: screen.pin, ...extra });
}

export function select(id, options, onchange) {
  return el('select', { id, onchange }, options.map(([value, text, selected]) =>
    el('option', { value, selected: selected || null, text })));
}

// An extra-time button's words, in the language's own form ("+15 min"). A sign before a number is
// laid out left to right with its digits, so that a right-to-left line shows "+15", not "15+". One
// span holds it all: the button is a flex box, and a space at the edge of a flex item would vanish.
export function extraLabel(minutes) {
  const parts = t('extraPlus', { time: formatDuration(minutes * 60) }).split(/(\+\d+)/);
  return el('span', {}, parts.map((part, index) => (index % 2 === 1 ? el('bdi', { dir: 'ltr', text: part }) : part)));
}

export function parentHeader(titleKey, ...tools) {
  return el('header', { class: 'screen-header' },
    el('div', { class: 'brand' }, brandMark(36), el('h1', { text: t(titleKey) })),
    el('div', { class: 'header-tools' }, tools));
}

export function footer(app) {
  return brandFooter({ mobile: app.state.mobile, openLink: (link) => app.openLinkOutside(link) });
}
