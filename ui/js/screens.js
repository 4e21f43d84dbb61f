// The screens, one function each. Every function builds the whole view anew from the app's
// current values; nothing of a previous view is kept. The parent's screens (PIN prompt, request,
// manage, report, share, first PIN) are stand-ins until they are built: they say what the step
// is and lead back, and nothing on them pretends to work.

import { lookupText as t, formatDuration } from './texts.js';
import { brandFooter, brandMark, domainLine, el, errorLine, icon, siteBadge } from './view.js';

export const searchDomain = 'duckduckgo.com';

function footer(app, home = false) {
  return brandFooter({
    home,
    mobile: app.state.mobile,
    openLink: (link) => app.openLinkOutside(link),
    openGuide: () => app.openDoc('guide'),
    share: () => app.askPin(() => {}),
  });
}

function header(app, { toggle = true, parent = true } = {}) {
  const dark = app.look.effectiveTheme() === 'dark';
  const label = t(dark ? 'themeLight' : 'themeDark');
  return el('header', { class: 'screen-header' },
    el('div', { class: 'brand' }, brandMark(36), el('h1', { text: t('appName') })),
    el('div', { class: 'header-tools' },
      toggle && el('button', { type: 'button', class: 'square quiet', title: label, 'aria-label': label,
        onclick: () => { app.look.setTheme(dark ? 'light' : 'dark'); app.render(); } }, icon(dark ? 'sun' : 'moon')),
      parent && el('button', { type: 'button', class: 'secondary', onclick: () => app.askPin(() => {}) },
        icon('lock'), t('parentButton'))));
}

function updateNotice(app) {
  const notice = app.updateNotice;
  if (!notice)
    return null;
  const text = notice.status === 'ready' ? t('updateReady', { version: notice.version })
    : notice.status === 'installing' ? t('updating') : t('updateFailed');
  return el('div', { class: 'card update-notice', role: 'status' },
    el('span', { class: 'dot', 'aria-hidden': 'true' }), el('span', { text }),
    notice.status === 'ready' && el('button', { type: 'button', class: 'primary small', onclick: () => app.installUpdate() }, t('updateNow')));
}

function searchForm(app) {
  const field = el('input', { type: 'search', name: 'q', maxlength: 200, autocomplete: 'off', spellcheck: 'false',
    placeholder: t('searchPlaceholder'), 'aria-label': t('searchPlaceholder') });
  return el('form', { class: 'search-bar', role: 'search', onsubmit: (event) => { event.preventDefault(); app.searchFromHome(field); } },
    icon('search', 'muted'), field, el('button', { type: 'submit', class: 'primary' }, t('searchButton')));
}

function tiles(app) {
  const sites = app.state.sites;
  if (!sites.length) {
    return el('section', { class: 'card narrow empty-card' },
      el('h2', { text: t('homeEmptyTitle') }), el('p', { text: t('homeEmptyText') }));
  }
  return el('ul', { class: 'tiles', 'aria-label': t('homeTitle') },
    sites.map((site) => el('li', {},
      el('button', { type: 'button', class: 'tile', onclick: () => app.browseTo(site) },
        siteBadge(site, 'tile'),
        el('span', { class: 'tile-name', text: site.name }),
        el('span', { class: 'tile-domain', text: domainLine(site) })))));
}

export function home(app) {
  return el('main', { class: 'screen home' },
    header(app),
    el('p', { class: 'mission' }, t('mission'), ' ', el('span', { class: 'mission-end', text: t('missionEnd') })),
    updateNotice(app),
    app.state.searchEnabled && searchForm(app),
    tiles(app),
    footer(app, true));
}

function toolButton(app, name, action) {
  return el('button', { type: 'button', class: 'tool', title: t(name), 'aria-label': t(name), onclick: action }, icon(name));
}

function queryOf(address) {
  try {
    return new URL(address).searchParams.get('q') ?? '';
  } catch {
    return '';
  }
}

function where(app) {
  const page = app.currentPage;
  if (!page || page.loading) {
    return el('div', { class: 'where', role: 'status' },
      el('span', { class: 'spinner', 'aria-hidden': 'true' }), el('span', { text: t('loading') }));
  }
  if (page.host === searchDomain || page.host.endsWith('.' + searchDomain)) {
    const field = el('input', { type: 'search', value: queryOf(page.url), maxlength: 200, autocomplete: 'off',
      spellcheck: 'false', placeholder: t('searchPlaceholder'), 'aria-label': t('searchPlaceholder') });
    return el('form', { class: 'where where-search', role: 'search', onsubmit: (event) => {
      event.preventDefault();
      if (field.value.trim() !== '')
        app.api.search(field.value).catch(() => {});
    } }, icon('search', 'muted'), field);
  }
  return el('div', { class: 'where', title: page.url },
    el('span', { class: 'dot', 'aria-hidden': 'true' }),
    el('span', { class: 'where-host', text: page.host }),
    el('span', { class: 'where-note', text: t('inYourList') }));
}

export function browsing(app) {
  const left = app.shownTimeLeft;
  return el('main', { class: 'strip-main' }, el('h1', { class: 'visually-hidden', text: t('appName') }), el('nav', { class: 'strip', 'aria-label': t('appName') },
    toolButton(app, 'back', () => app.navigateTool('back')),
    toolButton(app, 'forward', () => app.navigateTool('forward')),
    toolButton(app, 'reload', () => app.navigateTool('reload')),
    toolButton(app, 'home', () => app.goHome()),
    where(app),
    left !== null && left !== undefined && el('div', { class: left <= 300 ? 'time-pill warning' : 'time-pill', role: 'timer' },
      t('timeLeftShort', { time: formatDuration(left) })),
    el('button', { type: 'button', class: 'mark-button', title: t('tallowmereMark'), 'aria-label': t('tallowmereMark'),
      onclick: () => app.openLinkOutside('tallowmere') }, brandMark(26))));
}

function pageOnlyHost(app, host) {
  return app.state.sites.some((site) => site.exact && (host === site.domain || host.endsWith('.' + site.domain)));
}

export function blocked(app, { host, url }) {
  const pageVariant = pageOnlyHost(app, host);
  const open = app.pageOpen();
  return el('main', { class: 'screen center' },
    el('section', { class: 'card narrow message', role: 'alert' },
      icon('quiet', 'large'),
      el('h1', { text: t(pageVariant ? 'blockedPageTitle' : 'blockedTitle') }),
      el('p', { class: 'host', text: host }),
      el('p', { text: t(pageVariant ? 'blockedPageText' : 'blockedText') }),
      el('div', { class: 'button-row' },
        open && el('button', { type: 'button', class: 'primary', onclick: () => app.showScreen({ name: 'browsing' }) }, t('blockedBack')),
        el('button', { type: 'button', class: open ? 'secondary' : 'primary', onclick: () => app.goHome() }, icon('home'), t('home'))),
      app.state.hasPin && el('button', { type: 'button', class: 'link', onclick: () => app.showScreen({ name: 'request', host,
        url: url || `https://${host}/` }) }, t('blockedAdd'))));
}

export function timeUp(app) {
  return el('main', { class: 'screen center with-portrait' },
    el('section', { class: 'card narrow message', role: 'alert' },
      icon('moon', 'large'),
      el('h1', { text: t('timeUpTitle') }),
      el('p', { text: t('timeUpText') }),
      el('div', { class: 'button-row' },
        el('button', { type: 'button', class: 'primary', onclick: () => app.showScreen({ name: 'home' }) }, icon('home'), t('home'))),
      el('button', { type: 'button', class: 'link', onclick: () => app.askPin(() => {}) }, t('timeUpAdd'))),
    footer(app));
}

// The welcome screen before any PIN exists: what Nestlane is, and the step that follows.
export function intro(app) {
  const card = (title, text) => el('section', { class: 'card intro-card' }, el('h2', { text: t(title) }), el('p', { text: t(text) }));
  return el('main', { class: 'screen intro' },
    el('div', { class: 'hero' }, brandMark(64), el('h1', { text: t('welcomeTitle') }), el('p', { class: 'lead', text: t('welcomeText') })),
    el('div', { class: 'intro-cards' },
      card('introOnlyTitle', 'introOnlyText'), card('introDataTitle', 'introDataText'), card('introLimitTitle', 'introLimitText')),
    el('div', { class: 'button-row center' },
      el('button', { type: 'button', class: 'primary', onclick: () => app.showScreen({ name: app.state.hasPin ? 'home' : 'welcome' }) }, t('getStarted'))),
    footer(app));
}

// Stand-in: the parent's steps are not built yet; each says what it is for and leads back.
function standIn(app, { title, text, back }) {
  return el('main', { class: 'screen center' },
    el('section', { class: 'card narrow message' },
      icon('lock', 'large'),
      el('h1', { text: t(title) }),
      el('p', { text: t(text) }),
      errorLine(),
      el('div', { class: 'button-row' }, el('button', { type: 'button', class: 'primary', onclick: back }, t('back')))));
}

export function welcome(app) {
  return standIn(app, { title: 'welcomeTitle', text: 'welcomePinText', back: () => app.showScreen({ name: 'intro' }) });
}

export function pin(app) {
  return standIn(app, { title: 'pinPromptTitle', text: 'pinPromptText', back: () => app.leaveParentStep() });
}

export function request(app) {
  return standIn(app, { title: 'requestTitle', text: 'requestText', back: () => app.leaveParentStep() });
}

export const screens = { home, browsing, blocked, timeUp, intro, welcome, pin, request, manage: pin, report: pin, share: pin };

// Screens that show the portrait.
export const portraitScreens = new Set(['home', 'timeUp']);
