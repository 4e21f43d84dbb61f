// The manage screen: the list of sites with its add form, and the settings cards. Everything a
// parent changes goes to the core with the PIN the parent typed; the screen shows the core's
// answer, never its own guess.

import { languageCodes, lookupText as t } from '../texts.js';
import { skinTable } from '../look.js';
import { platformOf, pointsIntoPage, siteKey } from '../sites.js';
import { confirmChoice, domainLine, el, errorLine, icon, siteBadge, statusLine } from '../view.js';
import { afterChange, footer, heading, parentHeader, pinField, select, showError } from './common.js';
import { pickPicture } from './picture.js';
import { adminCard, youtubeModes } from './admin.js';
import { limitCard, siteCapOptions } from './time.js';

const characterPictures = { rocket: 'img/rocket.svg', whale: 'img/whale.svg', dino: 'img/dino.svg', star: 'img/star.svg' };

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
    if (site.managed) {
      // The administrator's: it stays first and as it is, and says who set it.
      const label = t('adminTitle');
      node.classList.add('managed');
      node.querySelector('.site-tools').replaceChildren(el('span', { class: 'managed-mark', title: label, role: 'img', 'aria-label': label }, icon('building')));
      node.querySelector('.remove').remove();
      return node;
    }
    up.disabled = index === 0 || sites[index - 1].managed === true;
    down.disabled = index === sites.length - 1;
    up.dataset.focusKey = `up:${keys[index]}`;
    down.dataset.focusKey = `down:${keys[index]}`;
    if (site.image)
      node.querySelector('.site-tools').append(unpicture.cloneNode(true));
    const cap = select(`cap-${index}`, siteCapOptions(site));
    cap.classList.add('cap-menu');
    cap.dataset.focusKey = `cap:${keys[index]}`;
    cap.setAttribute('aria-label', t('siteCapLabel', { name: site.name }));
    node.querySelector('.site-tools').prepend(cap);
    return node;
  });
  const setCap = async (index, menu) => {
    try {
      await app.api.setSiteLimit(screen.pin, keys[index], menu.value === '' ? null : Number(menu.value));
    } catch (error) {
      await fail(error);
      return;
    }
    await afterChange(app, screen, { focus: `cap:${keys[index]}` });
  };
  return el('ul', { class: 'site-list', 'aria-label': t('homeTitle'), onclick: (event) => {
    const button = event.target.closest('button[data-action]');
    const item = button?.closest('li[data-index]');
    if (button && item && !button.disabled)
      actions[button.dataset.action]?.(Number(item.dataset.index));
  }, onchange: (event) => {
    const menu = event.target.closest('select.cap-menu');
    const item = menu?.closest('li[data-index]');
    if (menu && item)
      setCap(Number(item.dataset.index), menu);
  } }, rows);
}

function searchCard(app, screen) {
  // Search fixed by the administrator shows as it is, and cannot be switched.
  const fixed = app.state.policy?.search === 'on' || app.state.policy?.search === 'off';
  const box = el('input', { id: 'search-on', type: 'checkbox', checked: app.state.searchEnabled || null, 'data-focus-key': 'search',
    disabled: fixed || null, 'aria-describedby': fixed ? 'search-fixed' : null,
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
    el('label', { class: 'check' }, box, el('span', { text: t('searchToggle') })),
    fixed && el('p', { id: 'search-fixed', class: 'hint fixed-note' }, icon('building', 'tiny'), el('span', { text: t('adminTitle') })));
}

// YouTube's Restricted Mode: a filter YouTube runs, which the browser asks for on every request to
// YouTube. An administrator may fix it.
function youtubeCard(app, screen) {
  const fixed = Object.hasOwn(youtubeModes, app.state.policy?.youtube ?? '');
  const current = app.state.youtubeRestrict ?? 'strict';
  const menu = select('youtube', Object.entries(youtubeModes).map(([mode, key]) => [mode, t(key), current === mode]), async () => {
    try {
      await app.api.setYoutubeRestrict(screen.pin, menu.value);
    } catch {
      // The state read next shows whatever the core kept.
    }
    await app.refresh();
    app.showScreen({ name: 'manage', pin: screen.pin, focus: 'youtube' });
  });
  menu.setAttribute('aria-labelledby', 'youtube-title');
  menu.setAttribute('aria-describedby', fixed ? 'youtube-text youtube-fixed' : 'youtube-text');
  menu.dataset.focusKey = 'youtube';
  menu.disabled = fixed;
  return el('section', { class: 'card setting', 'aria-labelledby': 'youtube-title' },
    heading('h2', 'youtubeTitle', 'youtube-title'),
    el('p', { id: 'youtube-text', class: 'muted', text: t('youtubeText') }),
    menu,
    fixed && el('p', { id: 'youtube-fixed', class: 'hint fixed-note' }, icon('building', 'tiny'), el('span', { text: t('adminTitle') })));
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
    adminCard(app.state.policy),
    limitCard(app, screen, status),
    searchCard(app, screen),
    youtubeCard(app, screen),
    siteDataCard(app, screen),
    app.state.policy?.parentPin === false ? null : changePinCard(app, screen),
    languageCard(app, screen),
    themeCard(app, screen),
    skinCard(app, screen),
    docsCard(app),
    el('p', { class: 'muted honest-limit', text: t('honestLimit') }),
    footer(app));
}
