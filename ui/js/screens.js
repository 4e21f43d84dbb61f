// The screens, one function each. Every function builds the whole view anew from the app's
// current values; nothing of a previous view is kept. The parent's screens are in parent/.

import { lookupText as t, clockSentence, formatDuration, currentLanguage } from './texts.js';
import { dayText } from './clock.js';
import { siteKey } from './sites.js';
import { pinField } from './parent/common.js';
import { grant } from './parent/grant.js';
import { manage } from './parent/manage.js';
import { pin, request } from './parent/pin.js';
import { report } from './parent/report.js';
import { share } from './parent/share.js';
import { brandFooter, brandMark, domainLine, domainText, el, errorLine, guideKey, icon, siteBadge } from './view.js';

export const searchDomain = 'duckduckgo.com';

function footer(app, home = false) {
  return brandFooter({
    home,
    mobile: app.state.mobile,
    openLink: (link) => app.openLinkOutside(link),
    openGuide: () => app.openDoc('guide'),
    share: () => app.askPin((pin) => app.showScreen({ name: 'share', pin })),
  });
}

function header(app, { toggle = true, parent = true } = {}) {
  const dark = app.look.effectiveTheme() === 'dark';
  const label = t(dark ? 'themeLight' : 'themeDark');
  return el('header', { class: 'screen-header' },
    el('div', { class: 'brand' }, brandMark(36), el('h1', { text: t('appName') })),
    el('div', { class: 'header-tools' },
      toggle && el('button', { type: 'button', class: 'square quiet', title: label, 'aria-label': label, 'data-focus-key': 'theme-toggle',
        onclick: () => { app.look.setTheme(dark ? 'light' : 'dark'); app.showScreen({ ...app.screen, focus: 'theme-toggle' }); } },
      icon(dark ? 'sun' : 'moon')),
      parent && el('button', { type: 'button', class: 'secondary', onclick: () => app.askPin((pin) => app.openManage(pin)) },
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
  // A search takes the direction of what is typed.
  const field = el('input', { type: 'search', name: 'q', maxlength: 200, autocomplete: 'off', spellcheck: 'false', 'data-autofocus': true, dir: 'auto',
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
  const left = new Map(app.state.time?.sites ?? []);
  return el('ul', { class: 'tiles', 'aria-label': t('homeTitle') },
    sites.map((site) => {
      // A site with its own cap says when its time is used, and otherwise how much is left.
      const seconds = left.get(siteKey(site));
      const done = seconds === 0;
      return el('li', {},
        el('button', { type: 'button', class: done ? 'tile done' : 'tile', onclick: () => app.browseTo(site),
          title: seconds > 0 ? t('tileLeft', { time: formatDuration(seconds) }) : null },
        siteBadge(site, 'tile'),
        el('span', { class: 'tile-name', text: site.name }),
        done
          ? el('span', { class: 'tile-domain tile-done' }, icon('moon'), t('tileDone'))
          : el('span', { class: 'tile-domain' }, domainLine(site))));
    }));
}

export function home(app) {
  const view = el('main', { class: 'screen home' },
    header(app),
    el('p', { class: 'mission' }, t('mission'), ' ', el('span', { class: 'mission-end', text: t('missionEnd') })),
    updateNotice(app),
    app.state.searchEnabled && searchForm(app),
    tiles(app),
    footer(app, true));
  // Without the search bar the focus starts on the first tile, or on the Parent button while the
  // list is empty.
  if (!view.querySelector('[data-autofocus]'))
    (view.querySelector('.tile') ?? view.querySelector('.header-tools .secondary'))?.setAttribute('data-autofocus', '');
  return view;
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
    const field = el('input', { type: 'search', value: queryOf(page.url), maxlength: 200, autocomplete: 'off', dir: 'auto',
      spellcheck: 'false', placeholder: t('searchPlaceholder'), 'aria-label': t('searchPlaceholder') });
    return el('form', { class: 'where where-search', role: 'search', onsubmit: (event) => {
      event.preventDefault();
      if (field.value.trim() !== '')
        app.api.search(field.value).catch(() => {});
    } }, icon('search', 'muted'), field);
  }
  // The program's own guide is not one of the saved sites: the strip names it, and says nothing of
  // the list.
  return el('div', { class: 'where', title: page.url },
    el('span', { class: 'dot', 'aria-hidden': 'true' }),
    el('span', { class: 'where-host' }, domainText(page.host)),
    page.host !== guideKey && el('span', { class: 'where-note', text: t('inYourList') }));
}

export function browsing(app) {
  const left = app.shownTimeLeft;
  return el('main', { class: 'strip-main' }, el('h1', { class: 'visually-hidden', text: t('appName') }), el('nav', { class: 'strip', 'aria-label': t('appName') },
    toolButton(app, 'back', () => app.navigateTool('back')),
    toolButton(app, 'forward', () => app.navigateTool('forward')),
    toolButton(app, 'reload', () => app.navigateTool('reload')),
    toolButton(app, 'home', () => app.goHome()),
    where(app),
    app.timeNotice
      ? el('div', { class: 'time-pill warning notice', 'aria-hidden': 'true' }, icon('clock'), el('span', { text: app.timeNotice }))
      : left !== null && left !== undefined && el('div', { class: left <= 300 ? 'time-pill warning' : 'time-pill', role: 'timer' },
        t('timeLeftShort', { time: formatDuration(left) })),
    el('button', { type: 'button', class: 'mark-button', title: t('tallowmereMark'), 'aria-label': t('tallowmereMark'),
      onclick: () => app.openLinkOutside('tallowmere') }, brandMark(26))));
}

function pageOnlyHost(app, host) {
  return app.state.sites.some((site) => site.exact && (host === site.domain || host.endsWith('.' + site.domain)));
}

export function blocked(app, { host, url, administrator = false }) {
  // A host the administrator closes stays shut beneath a site the parent saved whole too: the
  // screen says who closed it, and no parent's PIN can open it.
  const closed = administrator || adminForbids(app, host);
  const pageVariant = !closed && pageOnlyHost(app, host);
  const open = app.pageOpen();
  let title = 'blockedTitle';
  let text = 'blockedText';
  if (closed)
    [title, text] = ['blockedAdminTitle', 'blockedByAdmin'];
  else if (pageVariant)
    [title, text] = ['blockedPageTitle', 'blockedPageText'];
  return el('main', { class: 'screen center' },
    el('section', { class: 'card narrow message', role: 'alert' },
      icon(closed ? 'building' : 'quiet', 'large'),
      el('h1', { text: t(title) }),
      el('p', { class: 'host' }, domainText(host)),
      el('p', { text: t(text) }),
      el('div', { class: 'button-row' },
        open && el('button', { type: 'button', class: 'primary', onclick: () => app.showScreen({ name: 'browsing' }) }, t('blockedBack')),
        el('button', { type: 'button', class: open ? 'secondary' : 'primary', onclick: () => app.goHome() }, icon('home'), t('home'))),
      !closed && app.state.hasPin && el('button', { type: 'button', class: 'link', onclick: () => app.showScreen({ name: 'request', host,
        url: url || `https://${host}/` }) }, t('blockedAdd'))));
}

// Whether the administrator's policy forbids a host: then no parent can add it, and the screen
// says so rather than offer the PIN.
function adminForbids(app, host) {
  const blocked = app.state.policy?.blocked ?? [];
  const name = host.length > 1 && host.endsWith('.') ? host.slice(0, -1) : host;
  return blocked.some((domain) => name === domain || name.endsWith('.' + domain));
}

// When the program opens again, as the child reads it: a time today, or a day and a time.
function opensText(app, opens) {
  const language = currentLanguage();
  if (!opens)
    return '';
  return opens.date === app.state.time?.date
    ? clockSentence('restOpensAt', opens.time, {}, language)
    : clockSentence('restOpensOn', opens.time, { day: dayText(opens.weekday, language) }, language);
}

// The end of the child's time, in the form of the rule that ended it: the day's time, the hours
// ("Nestlane is resting"), or one site's cap while the others stay open. Each leads a parent to the
// grant that fits.
export function timeUp(app, { rule = 'limit', site = null, siteName = '' }) {
  let title = t('timeUpTitle');
  let text = t('timeUpText');
  if (rule === 'hours') {
    title = t('restTitle');
    text = opensText(app, app.state.time?.opens);
  } else if (rule === 'site') {
    title = t('siteDoneTitle', { name: siteName });
    text = t('siteDoneText');
  }
  return el('main', { class: 'screen center with-portrait' },
    el('section', { class: 'card narrow message', role: 'alert' },
      icon('moon', 'large'),
      el('h1', { text: title }),
      text && el('p', { text }),
      el('div', { class: 'button-row' },
        el('button', { type: 'button', class: 'primary', onclick: () => app.showScreen({ name: 'home' }) }, icon('home'), t('home'))),
      el('button', { type: 'button', class: 'link', onclick: () => app.askPin((pin) => app.showScreen({ name: 'grant', pin, rule, site, siteName })) },
        t('timeUpAdd'))),
    footer(app));
}

// An installed copy whose records service cannot be reached: nothing opens until it is back, and
// the screen says who can bring it back.
export function records(app) {
  return el('main', { class: 'screen center' },
    el('section', { class: 'card narrow message', role: 'alert' },
      icon('lock', 'large'),
      el('h1', { text: t('recordsTitle') }),
      el('p', { text: t('recordsText') }),
      el('div', { class: 'button-row' },
        el('button', { type: 'button', class: 'primary', 'data-autofocus': true, onclick: () => app.retryRecords() },
          icon('reload'), t('recordsRetry')))));
}

// The administrator's policy cannot be read: nothing opens until it is fixed, and the screen says
// who can fix it.
export function policy(app) {
  return el('main', { class: 'screen center' },
    el('section', { class: 'card narrow message', role: 'alert' },
      icon('building', 'large'),
      el('h1', { text: t('policyTitle') }),
      el('p', { text: t('policyText') }),
      el('div', { class: 'button-row' },
        el('button', { type: 'button', class: 'primary', 'data-autofocus': true, onclick: () => app.retryRecords() },
          icon('reload'), t('recordsRetry')))));
}

// Whether the parent has chosen not to see the welcome screen at start-up; a storage that cannot
// be read or written keeps it shown.
const introKey = 'nestlane-intro';

export function introHidden(storage) {
  try {
    return storage?.getItem(introKey) === 'hidden';
  } catch {
    return false;
  }
}

function setIntroHidden(storage, hidden) {
  try {
    if (hidden)
      storage?.setItem(introKey, 'hidden');
    else
      storage?.removeItem(introKey);
  } catch {
    // The welcome screen stays shown at the next start.
  }
}

// The welcome screen: the promise in one sentence, three cards, and the way on.
export function intro(app) {
  const card = (title, text) => el('section', { class: 'card intro-card' }, el('h2', { text: t(title) }), el('p', { text: t(text) }));
  const hasPin = app.state.hasPin;
  const dontShow = hasPin && el('input', { type: 'checkbox', id: 'intro-hidden', checked: introHidden(app.storage) || null,
    onchange: (event) => setIntroHidden(app.storage, event.target.checked) });
  return el('main', { class: 'screen intro' },
    el('div', { class: 'hero' },
      brandMark(64),
      el('p', { class: 'welcome-line', text: t('welcomeTitle') }),
      el('h1', { class: 'mission' }, t('mission'), ' ', el('span', { class: 'mission-end', text: t('missionEnd') })),
      el('p', { class: 'lead', text: t('welcomeText') }),
      el('button', { type: 'button', class: 'primary pill', 'data-autofocus': true,
        onclick: () => app.showScreen({ name: hasPin ? 'home' : 'welcome' }) }, t(hasPin ? 'continue' : 'getStarted')),
      dontShow && el('label', { class: 'check' }, dontShow, el('span', { text: t('dontShowAgain') }))),
    el('div', { class: 'intro-cards' },
      card('introOnlyTitle', 'introOnlyText'), card('introDataTitle', 'introDataText'), card('introLimitTitle', 'introLimitText')),
    el('button', { type: 'button', class: 'link', onclick: () => app.openDoc('guide') }, t('introGuideLink')),
    footer(app));
}

// The first PIN: chosen twice, checked here for a mismatch, set by the core.
export function welcome(app) {
  const line = errorLine();
  const [firstLabel, first] = pinField({ id: 'first-pin', label: t('pinLabel'), fresh: true });
  const [againLabel, again] = pinField({ id: 'first-pin-again', label: t('pinRepeatLabel'), fresh: true, autofocus: false });
  let busy = false;
  const form = el('form', { class: 'card narrow first-pin', onsubmit: async (event) => {
    event.preventDefault();
    if (busy)
      return;
    if (first.value !== again.value) {
      line.textContent = t('pinMismatch');
      return;
    }
    busy = true;
    const pin = first.value;
    try {
      await app.api.setFirstPin(pin);
    } catch (error) {
      busy = false;
      line.textContent = await app.errorText(error);
      return;
    }
    await app.refresh();
    app.showScreen({ name: 'manage', pin });
  } },
  el('div', { class: 'brand' }, brandMark(56), el('h1', { text: t('pinLabel') })),
  el('p', { text: t('welcomePinText') }),
  el('div', { class: 'field' }, firstLabel, first),
  el('div', { class: 'field' }, againLabel, again),
  line,
  el('button', { type: 'submit', class: 'primary' }, t('continue')),
  el('button', { type: 'button', class: 'link', onclick: () => app.showScreen({ name: 'intro' }) }, t('back')));
  return el('main', { class: 'screen center with-portrait' }, form, footer(app));
}

export const screens = { home, browsing, blocked, timeUp, records, policy, intro, welcome, pin, request, manage, report, share, grant };

// Screens that show the portrait.
export const portraitScreens = new Set(['home', 'timeUp', 'welcome']);
