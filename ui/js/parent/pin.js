// The PIN prompt and "Ask a parent".

import { lookupText as t } from '../texts.js';
import { platformOf } from '../sites.js';
import { confirmChoice, domainText, el, errorLine, icon } from '../view.js';
import { onEscape, pinField, showError } from './common.js';

// The PIN prompt: the continuation receives the PIN the core accepted.
export function pin(app, { then }) {
  const line = errorLine();
  const [label, field] = pinField({ id: 'pin', label: t('pinLabel') });
  const cancel = () => app.leaveParentStep();
  let busy = false;
  const form = el('form', { class: 'card narrow message', onkeydown: onEscape(cancel), onsubmit: async (event) => {
    event.preventDefault();
    if (busy)
      return;
    busy = true;
    const typed = field.value;
    try {
      await app.api.checkPin(typed);
    } catch (error) {
      busy = false;
      await showError(app, line, error, field);
      return;
    }
    then(typed);
  } },
  icon('lock', 'large'),
  el('h1', { text: t('pinPromptTitle') }),
  el('p', { text: t('pinPromptText') }),
  el('div', { class: 'field' }, label, field),
  line,
  el('div', { class: 'button-row' },
    el('button', { type: 'button', class: 'secondary', onclick: cancel }, t('cancel')),
    el('button', { type: 'submit', class: 'primary' }, t('unlock'))));
  return el('main', { class: 'screen center' }, form);
}

// "Ask a parent": a parent adds the refused page, or its whole site, on the spot.
export function request(app, { host, url }) {
  const platform = platformOf(url);
  const line = errorLine();
  const [label, field] = pinField({ id: 'request-pin', label: t('pinLabel') });
  const back = () => app.leaveParentStep();
  let busy = false;
  const add = async (exact) => {
    if (busy)
      return;
    busy = true;
    if (!exact && platform && !await confirmChoice(t('openPlatformWarning', { site: platform }), t('requestAddSite'))) {
      busy = false;
      return;
    }
    let site;
    try {
      site = await app.api.addSite(field.value, '', url, exact);
    } catch (error) {
      if (error !== 'site_exists') {
        busy = false;
        await showError(app, line, error, field);
        return;
      }
      site = { name: host, url, domain: host, exact };
    }
    await app.refresh();
    app.browseTo(site.exact ? site : { ...site, url });
  };
  const form = el('form', { class: 'card narrow message', onkeydown: onEscape(back), onsubmit: (event) => {
    event.preventDefault();
    add(true);
  } },
  icon('lock', 'large'),
  el('h1', { text: t('requestTitle') }),
  el('p', { class: 'host' }, domainText(host)),
  el('p', { text: t('requestText') }),
  el('div', { class: 'field' }, label, field),
  line,
  el('div', { class: 'button-row' },
    el('button', { type: 'submit', class: 'primary' }, t('requestAddPage')),
    el('button', { type: 'button', class: 'secondary', onclick: () => {
      if (form.reportValidity())
        add(false);
    } }, t('requestAddSite'))),
  platform && el('p', { class: 'note', text: t('openPlatformNote', { site: platform }) }),
  el('button', { type: 'button', class: 'link', onclick: back }, t('back')));
  return el('main', { class: 'screen center' }, form);
}
