// The parent's screens: the PIN prompt, "Ask a parent", the manage screen with its settings
// cards, the usage report and the share screen. Everything a parent changes goes to the core with
// the PIN the parent typed; the screen shows the core's answer, never its own guess.

import { languageCodes, lookupText as t, formatDuration, currentLanguage } from './texts.js';
import { skinTable } from './look.js';
import { barHeights, platformOf, pointsIntoPage, siteKey, weekdayName, dayName } from './sites.js';
import { brandFooter, brandMark, confirmChoice, domainLine, domainText, el, errorLine, icon, siteBadge, statusLine } from './view.js';

// The program's public web address, which "Copy link" writes.
export const productAddress = 'https://nestlane.app/';
const limitChoices = [30, 60, 90, 120, 180];
const extraChoices = [15, 30, 60];
const characterPictures = { rocket: 'img/rocket.svg', whale: 'img/whale.svg', dino: 'img/dino.svg', star: 'img/star.svg' };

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
function onEscape(action) {
  return (event) => {
    if (event.key === 'Escape' && !event.defaultPrevented) {
      event.preventDefault();
      action();
    }
  };
}

// Shows an error in a line, and empties and focuses the PIN field when one is given.
async function showError(app, line, error, field = null) {
  const text = await app.errorText(error);
  line.textContent = text;
  if (field) {
    field.value = '';
    field.focus();
  }
}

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

function heading(level, key, id) {
  return el(level, { id, text: t(key) });
}

// The add form of the manage screen, with the "This page only" box that follows the typed
// address until the parent touches it.
function addForm(app, screen, status) {
  // Web addresses read left to right in every language.
  const address = el('input', { id: 'site-address', name: 'address', type: 'text', required: true, autocomplete: 'off', dir: 'ltr',
    spellcheck: 'false', autocapitalize: 'off', inputmode: 'url', placeholder: t('siteAddressExample'), value: screen.address ?? '',
    'data-autofocus': screen.address ? null : true });
  const name = el('input', { id: 'site-name', name: 'name', type: 'text', maxlength: 40, autocomplete: 'off',
    'data-autofocus': screen.address ? true : null });
  const pageOnly = el('input', { id: 'page-only', type: 'checkbox' });
  const hint = el('p', { class: 'hint', id: 'page-only-hint' });
  const line = errorLine();
  let touched = false;
  const update = () => {
    const platform = platformOf(address.value);
    if (!touched)
      pageOnly.checked = platform !== null && pointsIntoPage(address.value);
    hint.textContent = platform && !pageOnly.checked ? t('openPlatformNote', { site: platform }) : t('pageOnlyHint');
  };
  address.addEventListener('input', update);
  pageOnly.addEventListener('change', () => {
    touched = true;
    update();
  });
  update();
  let busy = false;
  const form = el('form', { class: 'add-form', onsubmit: async (event) => {
    event.preventDefault();
    if (busy)
      return;
    busy = true;
    const platform = platformOf(address.value);
    if (platform && !pageOnly.checked && !await confirmChoice(t('openPlatformWarning', { site: platform }), t('requestAddSite'))) {
      busy = false;
      return;
    }
    line.textContent = '';
    try {
      const site = await app.api.addSite(screen.pin, name.value, address.value, pageOnly.checked);
      await app.refresh();
      app.showScreen({ name: 'manage', pin: screen.pin, message: t('siteAdded', { name: site.name }) });
    } catch (error) {
      busy = false;
      status.textContent = '';
      await showError(app, line, error);
    }
  } },
  el('div', { class: 'add-row' },
    el('div', { class: 'field grow' }, el('label', { for: 'site-address', text: t('siteAddress') }), address),
    el('div', { class: 'field' }, el('label', { for: 'site-name', text: t('siteName') }), name),
    el('button', { type: 'submit', class: 'primary' }, t('addSite'))),
  el('div', { class: 'check-row' },
    el('label', { class: 'check' }, pageOnly, el('span', { text: t('pageOnly') })), hint),
  line);
  pageOnly.setAttribute('aria-describedby', 'page-only-hint');
  return form;
}

// Reads a picture file into a 256 × 256 square: the centred square of the picture, WebP where the
// engine writes it, JPEG otherwise. Resolves with the data address, null when no file was
// chosen, or rejects with "image_invalid".
export function pickPicture() {
  return new Promise((resolve, reject) => {
    const input = el('input', { type: 'file', accept: 'image/png,image/jpeg,image/webp,image/gif', class: 'visually-hidden' });
    let settled = false;
    const settle = (action) => {
      if (!settled) {
        settled = true;
        input.remove();
        action();
      }
    };
    input.addEventListener('change', async () => {
      const file = input.files?.[0];
      if (!file) {
        settle(() => resolve(null));
        return;
      }
      try {
        const picture = await squarePicture(file);
        settle(() => resolve(picture));
      } catch {
        settle(() => reject('image_invalid'));
      }
    });
    input.addEventListener('cancel', () => settle(() => resolve(null)));
    document.body.append(input);
    input.click();
  });
}

export async function squarePicture(file) {
  const bitmap = await createImageBitmap(file);
  try {
    const side = Math.min(bitmap.width, bitmap.height);
    if (!side)
      throw new Error('empty picture');
    const canvas = document.createElement('canvas');
    canvas.width = 256;
    canvas.height = 256;
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(bitmap, (bitmap.width - side) / 2, (bitmap.height - side) / 2, side, side, 0, 0, 256, 256);
    const webp = canvas.toDataURL('image/webp', 0.85);
    return webp.startsWith('data:image/webp') ? webp : canvas.toDataURL('image/jpeg', 0.85);
  } finally {
    bitmap.close();
  }
}

// After a change to the list: the state read again and the manage screen drawn anew.
async function afterChange(app, screen, extra = {}) {
  await app.refresh();
  app.showScreen({ name: 'manage', pin: screen.pin, ...extra });
}

function siteList(app, screen, status) {
  const sites = app.state.sites;
  if (!sites.length)
    return el('p', { class: 'muted', text: t('noSitesManage') });
  const keys = sites.map(siteKey);
  const fail = async (error) => {
    status.textContent = await app.errorText(error);
  };
  const move = async (index, by) => {
    const order = [...keys];
    [order[index], order[index + by]] = [order[index + by], order[index]];
    try {
      await app.api.reorderSites(screen.pin, order);
    } catch (error) {
      await fail(error);
      return;
    }
    // The moved site keeps the focus on the same button, or on the other one at the list's end.
    const moved = index + by;
    const atEnd = by < 0 ? moved === 0 : moved === keys.length - 1;
    const button = (by < 0) !== atEnd ? 'up' : 'down';
    await afterChange(app, screen, { focus: `${button}:${keys[index]}` });
  };
  const actions = {
    up: (index) => move(index, -1),
    down: (index) => move(index, 1),
    async picture(index) {
      let picture;
      try {
        picture = await pickPicture();
      } catch (error) {
        await fail(error);
        return;
      }
      if (!picture)
        return;
      try {
        await app.api.setSiteImage(screen.pin, keys[index], picture);
      } catch (error) {
        await fail(error);
        return;
      }
      await afterChange(app, screen);
    },
    async unpicture(index) {
      try {
        await app.api.setSiteImage(screen.pin, keys[index], null);
      } catch {
        // Nothing to show: the list is read again either way.
      }
      await afterChange(app, screen);
    },
    async remove(index) {
      if (!await confirmChoice(t('removeConfirm', { name: sites[index].name }), t('remove')))
        return;
      try {
        await app.api.removeSite(screen.pin, keys[index]);
      } catch (error) {
        await fail(error);
        return;
      }
      await afterChange(app, screen);
    },
  };

  // One row is built and then cloned for every site (a list may hold 200), with one listener for
  // all of its buttons.
  const square = (action, iconName, label) => el('button', { type: 'button', class: 'small secondary square', title: label,
    'aria-label': label, 'data-action': action }, icon(iconName));
  const row = el('li', { class: 'site-row' },
    el('span', { class: 'badge-slot' }),
    el('div', { class: 'site-text' }, el('span', { class: 'site-name' }), el('span', { class: 'site-domain' })),
    el('div', { class: 'site-tools' },
      square('up', 'up', t('moveUp')),
      square('down', 'down', t('moveDown')),
      el('button', { type: 'button', class: 'small secondary', 'data-action': 'picture' }, icon('picture'), t('sitePicture'))),
    el('button', { type: 'button', class: 'small secondary remove', 'data-action': 'remove' }, t('remove')));
  const unpicture = el('button', { type: 'button', class: 'small link', 'data-action': 'unpicture' }, t('sitePictureRemove'));
  const rows = sites.map((site, index) => {
    const node = row.cloneNode(true);
    node.dataset.index = String(index);
    node.querySelector('.badge-slot').replaceWith(siteBadge(site, 'small'));
    node.querySelector('.site-name').textContent = site.name;
    node.querySelector('.site-domain').replaceChildren(...domainLine(site));
    const [up, down] = node.querySelectorAll('.square');
    up.disabled = index === 0;
    down.disabled = index === sites.length - 1;
    up.dataset.focusKey = `up:${keys[index]}`;
    down.dataset.focusKey = `down:${keys[index]}`;
    if (site.image)
      node.querySelector('.site-tools').append(unpicture.cloneNode(true));
    return node;
  });
  return el('ul', { class: 'site-list', 'aria-label': t('homeTitle'), onclick: (event) => {
    const button = event.target.closest('button[data-action]');
    const item = button?.closest('li[data-index]');
    if (button && item && !button.disabled)
      actions[button.dataset.action]?.(Number(item.dataset.index));
  } }, rows);
}

function select(id, options, onchange) {
  return el('select', { id, onchange }, options.map(([value, text, selected]) =>
    el('option', { value, selected: selected || null, text })));
}

function limitCard(app, screen, status) {
  const { dailyLimit, timeLeft } = app.state;
  const menu = select('limit', [['', t('limitNone'), dailyLimit === null],
    ...limitChoices.map((minutes) => [String(minutes), formatDuration(minutes * 60), dailyLimit === minutes])], async () => {
    const minutes = menu.value === '' ? null : Number(menu.value);
    try {
      await app.api.setDailyLimit(screen.pin, minutes);
    } catch (error) {
      status.textContent = await app.errorText(error);
      return;
    }
    await app.refresh();
    app.shownTimeLeft = app.state.timeLeft;
    app.showScreen({ name: 'manage', pin: screen.pin, focus: 'limit' });
  });
  menu.setAttribute('aria-labelledby', 'limit-title');
  menu.dataset.focusKey = 'limit';
  return el('section', { class: 'card setting', 'aria-labelledby': 'limit-title' },
    heading('h2', 'limitTitle', 'limit-title'),
    el('p', { class: 'muted', text: t('limitText') }),
    menu,
    timeLeft !== null && timeLeft !== undefined && el('p', { class: 'muted', text: t('timeLeftShort', { time: formatDuration(timeLeft) }) }),
    dailyLimit !== null && dailyLimit !== undefined && el('div', { class: 'extra-row' },
      el('span', { class: 'muted', text: t('extraTitle') }),
      extraChoices.map((minutes) => el('button', { type: 'button', class: 'small secondary', 'data-focus-key': `extra:${minutes}`,
        onclick: async () => {
          try {
            await app.api.addExtraTime(screen.pin, minutes);
          } catch (error) {
            status.textContent = await app.errorText(error);
            return;
          }
          await app.refresh();
          app.shownTimeLeft = app.state.timeLeft;
          app.showScreen({ name: 'manage', pin: screen.pin, message: t('extraAdded', { m: minutes }), focus: `extra:${minutes}` });
        } }, extraLabel(minutes)))));
}

// An extra-time button's words, in the language's own form ("+15 min"). A sign before a number is
// laid out left to right with its digits, so that a right-to-left line shows "+15", not "15+". One
// span holds it all: the button is a flex box, and a space at the edge of a flex item would vanish.
function extraLabel(minutes) {
  const parts = t('extraPlus', { time: formatDuration(minutes * 60) }).split(/(\+\d+)/);
  return el('span', {}, parts.map((part, index) => (index % 2 === 1 ? el('bdi', { dir: 'ltr', text: part }) : part)));
}

function searchCard(app, screen) {
  const box = el('input', { id: 'search-on', type: 'checkbox', checked: app.state.searchEnabled || null, 'data-focus-key': 'search',
    onchange: async () => {
      try {
        await app.api.setSearchEnabled(screen.pin, box.checked);
      } catch {
        // The state read next shows whatever the core kept.
      }
      await app.refresh();
      app.showScreen({ name: 'manage', pin: screen.pin, focus: 'search' });
    } });
  return el('section', { class: 'card setting', 'aria-labelledby': 'search-title' },
    heading('h2', 'searchTitle', 'search-title'),
    el('p', { class: 'muted', text: t('searchText') }),
    el('label', { class: 'check' }, box, el('span', { text: t('searchToggle') })));
}

function siteDataCard(app, screen) {
  const status = el('span', { class: 'status-line inline', role: 'status' });
  return el('section', { class: 'card setting', 'aria-labelledby': 'site-data-title' },
    heading('h2', 'siteDataTitle', 'site-data-title'),
    el('p', { class: 'muted', text: t('siteDataText') }),
    el('div', { class: 'start-row' },
      el('button', { type: 'button', class: 'secondary', onclick: async () => {
        if (!await confirmChoice(t('siteDataConfirm'), t('siteDataClear')))
          return;
        try {
          await app.api.clearSiteData(screen.pin);
          status.classList.remove('error-line');
          status.textContent = t('siteDataCleared');
        } catch (error) {
          status.classList.add('error-line');
          status.textContent = await app.errorText(error);
        }
      } }, t('siteDataClear')),
      status));
}

function changePinCard(app, screen) {
  const line = errorLine();
  const [label, field] = pinField({ id: 'new-pin', label: t('newPin'), fresh: true, autofocus: false });
  return el('section', { class: 'card setting', 'aria-labelledby': 'change-pin-title' },
    heading('h2', 'changePinTitle', 'change-pin-title'),
    el('form', { class: 'inline-form', onsubmit: async (event) => {
      event.preventDefault();
      const fresh = field.value;
      try {
        await app.api.changePin(screen.pin, fresh);
      } catch (error) {
        await showError(app, line, error);
        return;
      }
      app.showScreen({ name: 'manage', pin: fresh, message: t('pinChanged') });
    } },
    el('div', { class: 'field' }, label, field),
    el('button', { type: 'submit', class: 'secondary' }, t('changePin'))),
    line);
}

// Each language by its own name, first letter upper-cased by that language's rules. The names
// never change, and asking the engine for them is slow, so each is asked once.
const languageNames = new Map();

export function languageName(code) {
  if (!languageNames.has(code)) {
    let name = code;
    try {
      const own = new Intl.DisplayNames([code], { type: 'language' }).of(code);
      if (own && own !== code)
        name = own.charAt(0).toLocaleUpperCase(code) + own.slice(1);
    } catch {
      // The bare code stands in.
    }
    languageNames.set(code, name);
  }
  return languageNames.get(code);
}

export const languageMenuOrder = ['en', ...languageCodes.filter((code) => code !== 'en')];

function languageCard(app, screen) {
  const saved = app.state.language;
  const menu = select('language', [['', t('languageAuto'), !saved],
    ...languageMenuOrder.map((code) => [code, languageName(code), saved === code])], async () => {
    try {
      await app.api.setLanguage(screen.pin, menu.value === '' ? null : menu.value);
    } catch {
      return;
    }
    await app.refresh();
    await app.applyLanguage();
    app.showScreen({ name: 'manage', pin: screen.pin, focus: 'language' });
  });
  menu.setAttribute('aria-labelledby', 'language-title');
  menu.dataset.focusKey = 'language';
  return el('section', { class: 'card setting', 'aria-labelledby': 'language-title' }, heading('h2', 'languageTitle', 'language-title'), menu);
}

function themeCard(app, screen) {
  const saved = app.look.savedTheme();
  const menu = select('theme', [['', t('themeAuto'), saved === null], ['light', t('themeLightOption'), saved === 'light'],
    ['dark', t('themeDarkOption'), saved === 'dark']], () => {
    app.look.setTheme(menu.value === '' ? null : menu.value);
    app.showScreen({ name: 'manage', pin: screen.pin, focus: 'theme' });
  });
  menu.setAttribute('aria-labelledby', 'theme-title');
  menu.dataset.focusKey = 'theme';
  return el('section', { class: 'card setting', 'aria-labelledby': 'theme-title' }, heading('h2', 'appearanceTitle', 'theme-title'), menu);
}

function skinCard(app, screen) {
  const current = app.look.skin();
  const swatch = (skin) => {
    const dot = skin.character
      ? el('span', { class: 'swatch-dot picture', 'aria-hidden': 'true' }, el('img', { src: characterPictures[skin.character], alt: '' }))
      : el('span', { class: 'swatch-dot', 'aria-hidden': 'true',
        style: { background: `linear-gradient(135deg, ${skin.swatch[0]} 50%, ${skin.swatch[1]} 50%)` } });
    return el('button', { type: 'button', class: 'swatch', 'aria-pressed': String(skin.id === current), 'data-focus-key': `skin:${skin.id}`,
      onclick: () => {
        app.look.setSkin(skin.id);
        app.showScreen({ name: 'manage', pin: screen.pin, focus: `skin:${skin.id}` });
      } }, dot, el('span', { text: t(skin.nameKey) }));
  };
  return el('section', { class: 'card setting', 'aria-labelledby': 'skin-title' },
    heading('h2', 'skinTitle', 'skin-title'),
    el('div', { class: 'swatches', role: 'group', 'aria-labelledby': 'skin-title' },
      el('div', { class: 'swatch-row' }, skinTable.filter((skin) => !skin.character).map(swatch)),
      el('p', { class: 'muted caption', text: t('skinsForKids') }),
      el('div', { class: 'swatch-row' }, skinTable.filter((skin) => skin.character).map(swatch))));
}

function docsCard(app) {
  return el('section', { class: 'card setting', 'aria-labelledby': 'docs-title' },
    heading('h2', 'docsTitle', 'docs-title'),
    el('p', { class: 'muted', text: t('docsText') }),
    el('div', { class: 'start-row' }, ['guide', 'privacy', 'terms', 'credits'].map((name) =>
      el('button', { type: 'button', class: 'small secondary', onclick: () => app.openDoc(name) }, t('doc_' + name)))));
}

function parentHeader(titleKey, ...tools) {
  return el('header', { class: 'screen-header' },
    el('div', { class: 'brand' }, brandMark(36), el('h1', { text: t(titleKey) })),
    el('div', { class: 'header-tools' }, tools));
}

function footer(app) {
  return brandFooter({ mobile: app.state.mobile, openLink: (link) => app.openLinkOutside(link) });
}

export function manage(app, screen) {
  const status = statusLine(screen.message ?? '');
  return el('main', { class: 'screen manage' },
    parentHeader('manageTitle',
      el('button', { type: 'button', class: 'quiet', onclick: () => app.openReport(screen.pin) }, icon('chart'), t('reportButton')),
      el('button', { type: 'button', class: 'primary', onclick: () => app.goHome() }, t('done'))),
    el('section', { class: 'card sites-card', 'aria-labelledby': 'sites-title' },
      el('h2', { id: 'sites-title', class: 'visually-hidden', text: t('manageTitle') }),
      el('p', { text: t('manageText') }),
      addForm(app, screen, status),
      status,
      siteList(app, screen, status)),
    limitCard(app, screen, status),
    searchCard(app, screen),
    siteDataCard(app, screen),
    changePinCard(app, screen),
    languageCard(app, screen),
    themeCard(app, screen),
    skinCard(app, screen),
    docsCard(app),
    el('p', { class: 'muted honest-limit', text: t('honestLimit') }),
    footer(app));
}

// The days on which a wrong PIN was typed, shown only when there were any: a parent should know
// that someone tried, without an alarm.
function pinTriesCard(days, language) {
  const tried = days.filter((day) => Number(day.wrongPinTries) > 0);
  if (!tried.length)
    return null;
  return el('section', { class: 'card', 'aria-labelledby': 'report-pin-tries' },
    el('h2', { id: 'report-pin-tries', text: t('reportPinTries') }),
    el('p', { class: 'muted', text: t('reportPinTriesText') }),
    el('ul', { class: 'report-list' }, tried.map((day) =>
      el('li', {}, el('span', { class: 'grow', text: dayName(day.date, language) }),
        el('strong', { text: t('pinTriesCount', { n: Number(day.wrongPinTries) }) })))));
}

export function report(app, screen) {
  const { days = [], sites = [], blocked = [] } = screen.report ?? {};
  const language = currentLanguage();
  const total = days.reduce((sum, day) => sum + (Number(day.seconds) || 0), 0);
  const heights = barHeights(days);
  const figure = (key, seconds) => el('div', { class: 'total' },
    el('span', { class: 'muted', text: t(key) }), el('span', { class: 'figure', text: formatDuration(seconds) }));
  const none = () => el('p', { class: 'muted', text: t('reportNone') });
  const status = screen.message ? el('span', { class: 'status-line inline', role: 'status', text: screen.message }) : null;
  return el('main', { class: 'screen report' },
    parentHeader('reportTitle',
      el('button', { type: 'button', class: 'primary', 'data-autofocus': true, onclick: () => app.showScreen({ name: 'manage', pin: screen.pin }) },
        t('done'))),
    el('p', { class: 'muted', text: t('reportText') }),
    el('section', { class: 'card totals' },
      figure('reportToday', days.length ? Number(days[days.length - 1].seconds) || 0 : 0),
      figure('reportWeek', total),
      el('div', { class: 'bars', role: 'img', 'aria-label': t('reportWeek') }, days.map((day, index) =>
        el('div', { class: 'bar-day', title: `${day.date}: ${formatDuration(Number(day.seconds) || 0)}` },
          el('div', { class: 'bar-area' }, el('div', { class: 'bar', style: { height: `${heights[index]}%` } })),
          el('span', { class: 'bar-name', text: weekdayName(day.date, language) }))))),
    el('section', { class: 'card', 'aria-labelledby': 'report-sites' },
      el('h2', { id: 'report-sites', text: t('reportSites') }),
      sites.length ? el('ul', { class: 'report-list' }, sites.map(([domain, seconds]) =>
        el('li', {}, el('span', { class: 'grow' }, domainText(domain)), el('strong', { text: formatDuration(seconds) })))) : none()),
    el('section', { class: 'card', 'aria-labelledby': 'report-blocked' },
      el('h2', { id: 'report-blocked', text: t('reportBlocked') }),
      blocked.length ? el('ul', { class: 'report-list' }, blocked.map(([host, count]) =>
        el('li', {}, el('span', { class: 'grow' }, domainText(host)), el('span', { class: 'muted', text: t('blockedTimes', { n: count }) }),
          el('button', { type: 'button', class: 'small link', onclick: () => app.showScreen({ name: 'manage', pin: screen.pin, address: host }) },
            t('addThis'))))) : none()),
    pinTriesCard(days, language),
    el('div', { class: 'start-row' },
      el('button', { type: 'button', class: 'secondary', 'data-focus-key': 'report-clear', onclick: async () => {
        if (!await confirmChoice(t('reportClearConfirm'), t('reportClear')))
          return;
        try {
          await app.api.clearReport(screen.pin);
        } catch {
          // The report read next shows what is left.
        }
        app.openReport(screen.pin, t('reportCleared'), 'report-clear');
      } }, t('reportClear')),
      status),
    footer(app));
}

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
