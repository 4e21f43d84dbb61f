// Telling other parents: the services a parent can share Nestlane with, and its address.

import { lookupText as t } from '../texts.js';
import { el, icon, statusLine } from '../view.js';

// The program's public web address, which "Copy link" writes.
export const productAddress = 'https://nestlane.app/';

export function share(app, screen) {
  const services = [['WhatsApp', 'whatsapp'], ['Facebook', 'facebook'], ['X', 'x'], [t('shareEmail'), 'email']];
  return el('main', { class: 'screen center' },
    el('section', { class: 'card narrow message' },
      icon('share', 'large'),
      el('h1', { text: t('shareTitle') }),
      el('p', { text: t('shareText') }),
      el('div', { class: 'button-row' }, services.map(([text, link]) =>
        el('button', { type: 'button', class: 'secondary small', onclick: () => app.api.openOutside(screen.pin, link).catch(() => {}) }, text))),
      el('div', { class: 'button-row' },
        el('button', { type: 'button', class: 'secondary', onclick: async () => {
          let message = productAddress;
          try {
            await navigator.clipboard.writeText(productAddress);
            message = t('linkCopied');
          } catch {
            // The address itself is shown, to copy by hand.
          }
          app.showScreen({ name: 'share', pin: screen.pin, message });
        } }, t('copyLink')),
        el('button', { type: 'button', class: 'primary', 'data-autofocus': true, onclick: () => app.goHome() }, t('done'))),
      screen.message && statusLine(screen.message)));
}
