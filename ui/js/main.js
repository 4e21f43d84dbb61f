// The interface: start-up, the current screen and its transitions, and the core's events. One
// screen at a time is drawn into #app and replaced whole on every change.

import { commandsOver, ignoring } from './commands.js';
import { tablesWith } from './locales.js';
import { createAppearance } from './look.js';
import { introHidden, portraitScreens, screens, searchDomain } from './screens.js';
import { chooseLanguage, clockSentence, errorText, lookupText, setTables } from './texts.js';
import { siteKey } from './sites.js';
import { closeChoice, el, guideKey, portrait, startPictureRound } from './view.js';

// Texts the core keeps for the content webview's own pages.
const pageTextKeys = ['back', 'forward', 'reload', 'home', 'timeLeftShort', 'timeM', 'timeH', 'timeHM', 'timeLess',
  'blockedTitle', 'blockedText', 'blockedBack', 'blockedAdd'];

// The screens a copy without its records shows none of.
const recordsScreens = new Set(['home', 'intro', 'welcome', 'timeUp', 'blocked', 'request', 'browsing', 'records', 'policy']);

// How long the strip shows a warning before the end of the time.
const noticeMilliseconds = 10000;

const bridge = window.nestlane;
const api = commandsOver((name, args) => bridge.invoke(name, args));
const root = document.getElementById('app');
// Announcements for screen readers that outlive the screen drawn under them.
const announcer = el('div', { class: 'visually-hidden', role: 'status', 'aria-live': 'polite' });
document.body.append(announcer);

// Reads a notice out once. The window announces it where the toolkit can (GTK 4.14 and later):
// a live region's change inside the webview reaches no screen reader there. Elsewhere the polite
// live region above speaks it; a fresh text a moment after emptying it is read even when it
// repeats.
function announce(text) {
  announcer.textContent = '';
  const spoken = bridge.announce ? bridge.announce(text) : Promise.resolve(false);
  spoken.catch(() => false).then((done) => {
    if (!done)
      setTimeout(() => { announcer.textContent = text; }, 100);
  });
}

function localStore() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

const app = {
  api,
  storage: localStore(),
  state: { sites: [], hasPin: false, language: null, lockedSeconds: 0, dailyLimit: null, timeLeft: null, searchEnabled: false, mobile: false },
  currentPage: null,
  shownTimeLeft: null,
  // The warning the strip shows for a few seconds before the time ends, or null.
  timeNotice: null,
  updateNotice: null,
  screen: { name: 'home' },
  look: createAppearance({
    storage: localStore(),
    prefersDark: window.matchMedia?.('(prefers-color-scheme: dark)'),
    root: document.documentElement,
    setWindowTheme: (theme) => bridge.setTheme(theme),
  }),

  pageOpen() {
    return Boolean(this.currentPage && this.currentPage.host);
  },

  showScreen(screen) {
    this.screen = screen;
    this.render();
  },

  render() {
    // A confirmation open over the screen answers no: what it asked about may be gone.
    closeChoice();
    // Without its records the program offers nothing: no list, and no first PIN either (a PIN
    // chosen now would not be the parent's).
    if (this.state.recordsUnavailable && recordsScreens.has(this.screen.name))
      this.screen = { name: this.state.policyInvalid ? 'policy' : 'records' };
    if (this.screen.name === 'home' && !this.state.hasPin)
      this.screen = { name: 'intro' };
    const strip = this.screen.name === 'browsing';
    document.body.classList.toggle('toolbar-only', strip);
    ignoring(api.showInterface(!strip));
    const draw = screens[this.screen.name] ?? screens.home;
    startPictureRound(this.state.sites ?? []);
    const view = draw(this, this.screen);
    const parts = [view];
    if (portraitScreens.has(this.screen.name))
      parts.push(portrait(this.look.skin()));
    root.replaceChildren(...parts);
    // A new screen starts at its top; the same screen drawn again stays where the parent was.
    if (document.body.dataset.screen !== this.screen.name)
      window.scrollTo(0, 0);
    document.body.dataset.screen = this.screen.name;
    if (strip)
      return;
    // The control the parent just used keeps the focus across the redraw; otherwise screens that
    // hold a form put it on their first field or main button.
    const kept = this.screen.focus && [...view.querySelectorAll('[data-focus-key]')]
      .find((node) => node.dataset.focusKey === this.screen.focus && !node.disabled);
    const first = kept || view.querySelector('[data-autofocus]') || view.querySelector('.message .primary');
    first?.focus();
  },

  // Reads the whole state again; a failed read keeps the copy the interface has.
  async refresh() {
    try {
      this.state = await api.getState();
    } catch {
      // The screen shows the last state the core gave.
    }
  },

  errorText(error) {
    return errorText(error, async () => (await api.getState()).lockedSeconds);
  },

  // Chooses the interface language from the state and the system, loads its table, and sets the
  // root's language and direction.
  async applyLanguage() {
    const choose = () => chooseLanguage(this.state.language, bridge.languages ?? navigator.languages ?? [], navigator.language ?? '');
    const tables = await tablesWith(choose().code);
    // Chosen again once the table is there: a later call may have changed the choice meanwhile
    // (the last call wins whole), and a table that could not be loaded leaves English.
    let language = choose();
    if (!tables[language.code])
      language = chooseLanguage('en');
    setTables(tables);
    document.documentElement.lang = language.code;
    document.documentElement.dir = language.dir;
    document.title = lookupText('appName');
  },

  // The manage screen at once from the state the interface holds (every change replaces it),
  // then drawn again only if a fresh read differs, such as a time left that has run on.
  async openManage(pin) {
    const screen = { name: 'manage', pin };
    const shown = this.state;
    this.showScreen(screen);
    await this.refresh();
    if (this.screen === screen && !sameState(shown, this.state))
      this.render();
  },

  async openReport(pin, message = undefined, focus = undefined) {
    try {
      const report = await api.getReport(pin);
      this.showScreen({ name: 'report', pin, report, message, focus });
    } catch (error) {
      this.showScreen({ name: 'manage', pin, message: await this.errorText(error) });
    }
  },

  // The records could not be reached: the visit (if any) is over and the screen says why.
  recordsLost(policyInvalid = false) {
    this.currentPage = null;
    this.state = { ...this.state, sites: [], recordsUnavailable: true, policyInvalid };
    if (!this.screen.pin)
      this.showScreen({ name: policyInvalid ? 'policy' : 'records' });
  },

  async retryRecords() {
    await this.refresh();
    if (this.state.recordsUnavailable) {
      this.showScreen({ name: this.state.policyInvalid ? 'policy' : 'records' });
      return;
    }
    await this.applyLanguage();
    this.showScreen({ name: this.state.hasPin && introHidden(this.storage) ? 'home' : 'intro' });
  },

  async browseTo(site) {
    this.currentPage = { url: site.url, host: site.domain, loading: true, chosen: true };
    this.showScreen({ name: 'browsing' });
    try {
      await api.openSite(site.url);
    } catch (error) {
      this.currentPage = null;
      if (error === 'records_unavailable' || error === 'policy_invalid')
        this.recordsLost(error === 'policy_invalid');
      else if (!await this.showTimeRefusal(error, site))
        this.showScreen({ name: 'blocked', host: site.domain, url: site.url });
    }
  },

  // The screen for a refusal by the time rules, with the state read afresh for when the program
  // opens again; false for any other refusal.
  async showTimeRefusal(error, site = null) {
    const rules = { time_up: 'limit', outside_hours: 'hours', site_time_up: 'site' };
    const rule = rules[error];
    if (!rule || (rule === 'site' && !site))
      return false;
    await this.refresh();
    this.showScreen(rule === 'site' ? { name: 'timeUp', rule, site: siteKey(site), siteName: site.name } : { name: 'timeUp', rule });
    return true;
  },

  // A visit ended by the time rules: the screen of the rule, unless a parent is at work (a screen
  // reached with the PIN), who stays there; the visit behind it is over either way.
  async timeEnded(screen) {
    this.currentPage = null;
    this.shownTimeLeft = 0;
    this.timeNotice = null;
    await this.refresh();
    if (!this.screen.pin)
      this.showScreen(screen);
  },

  // The warning before the end: on the strip for ten seconds, and read out once by screen readers.
  showTimeNotice(warning) {
    const minutes = Math.max(1, Math.round(Number(warning?.seconds) / 60) || 1);
    let text;
    if (warning?.rule === 'hours')
      text = clockSentence('warnHours', warning.hoursEnd, { m: minutes });
    else if (warning?.rule === 'site')
      text = lookupText('warnSite', { m: minutes, name: this.state.sites.find((site) => siteKey(site) === warning.site)?.name ?? warning.site });
    else
      text = lookupText('warnLimit', { m: minutes });
    this.timeNotice = text;
    announce(text);
    clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => {
      this.timeNotice = null;
      announcer.textContent = '';
      if (this.screen.name === 'browsing')
        this.render();
    }, noticeMilliseconds);
    if (this.screen.name === 'browsing')
      this.render();
  },

  // Ends the visit, also one held behind a parent's screens (no page stays behind the home
  // screen), and shows home once the core has.
  async goHome() {
    this.currentPage = null;
    try {
      await api.navigate('home');
    } catch {
      return;
    }
    // Home at once; drawn again when a fresh read differs (a capped site's tile whose time ran
    // out meanwhile, say).
    const screen = { name: 'home' };
    const shown = this.state;
    this.showScreen(screen);
    await this.refresh();
    if (this.screen === screen && !sameState(shown, this.state))
      this.render();
  },

  async navigateTool(action) {
    let answer = false;
    try {
      answer = await api.navigate(action);
    } catch {
      answer = false;
    }
    if (answer === true) {
      this.currentPage = null;
      this.showScreen({ name: 'home' });
    }
  },

  openDoc(name) {
    const address = new URL(`docs/${name}.html?theme=${this.look.effectiveTheme()}`, location.href).href;
    this.browseTo({ url: address, domain: guideKey, name: lookupText('doc_' + name) });
  },

  async searchFromHome(field) {
    const query = field.value.trim();
    if (query === '') {
      field.focus();
      return;
    }
    this.currentPage = { url: '', host: searchDomain, loading: true, chosen: true };
    this.showScreen({ name: 'browsing' });
    try {
      await api.search(query);
    } catch (error) {
      this.currentPage = null;
      if (error === 'records_unavailable' || error === 'policy_invalid')
        this.recordsLost(error === 'policy_invalid');
      else if (!await this.showTimeRefusal(error))
        this.showScreen({ name: 'home' });
    }
  },

  askPin(then) {
    this.showScreen({ name: 'pin', then });
  },

  // A guarded link to the world outside: the PIN first, then the system's browser, then back
  // to where the parent was.
  openLinkOutside(link) {
    const from = this.screen;
    this.askPin(async (pin) => {
      await ignoring(api.openOutside(pin, link));
      this.showScreen(from.name === 'pin' ? { name: 'home' } : from);
    });
  },

  leaveParentStep() {
    this.showScreen({ name: this.pageOpen() ? 'browsing' : 'home' });
  },

  async installUpdate() {
    this.updateNotice = { ...this.updateNotice, status: 'installing' };
    this.render();
    try {
      await api.installUpdate();
    } catch {
      this.updateNotice = { ...this.updateNotice, status: 'failed' };
      this.render();
    }
  },
};

// Whether two state records show the same; pictures that crossed the bridge once are the same
// text objects, so comparing them costs nothing.
function sameState(a, b) {
  const keys = ['hasPin', 'language', 'lockedSeconds', 'dailyLimit', 'timeLeft', 'searchEnabled', 'mobile', 'recordsUnavailable', 'policyInvalid'];
  const same = (key) => JSON.stringify(a[key]) === JSON.stringify(b[key]);
  if (keys.some((key) => a[key] !== b[key]) || a.sites.length !== b.sites.length || !same('time') || !same('policy'))
    return false;
  return a.sites.every((site, index) => {
    const other = b.sites[index];
    return site.domain === other.domain && site.url === other.url && site.name === other.name
      && site.exact === other.exact && (site.image ?? null) === (other.image ?? null) && site.daily_minutes === other.daily_minutes
      && site.managed === other.managed;
  });
}

function onPage(page) {
  if (page.url === 'about:blank') {
    // The core has ended the visit (a parent removed its site, say): there is no page to go back
    // to from a parent's screen either. A blank page that finishes before the engine has said
    // anything of a site the child has just chosen is the end of the visit before, not of this one.
    if (page.loading === false && !app.currentPage?.chosen) {
      app.currentPage = null;
      if (app.screen.name === 'browsing')
        app.showScreen({ name: 'home' });
    }
    return;
  }
  if (app.screen.name === 'home')
    return;
  app.currentPage = page;
  if (app.screen.name === 'browsing')
    app.render();
}

function onRefusal(kind, payload) {
  if (app.screen.name !== 'browsing' && app.screen.name !== 'blocked')
    return;
  app.showScreen({ name: kind, host: payload.host, url: payload.url, administrator: payload.administrator === true });
  // A refusal can come from a pop-up or a script while the child looks at the page: the screen
  // reader says so at once, whatever has the focus.
  const title = root.querySelector('h1')?.textContent;
  if (title)
    announce(title);
}

async function start() {
  try {
    app.state = await (bridge.firstState?.() ?? api.getState());
  } catch {
    document.body.dataset.ready = 'failed';
    return;
  }
  await app.applyLanguage();
  app.look.apply();
  bridge.listen('page', onPage);
  bridge.listen('time_left', (seconds) => {
    app.shownTimeLeft = seconds;
    if (app.screen.name === 'browsing')
      app.render();
  });
  bridge.listen('time_up', () => app.timeEnded({ name: 'timeUp', rule: 'limit' }));
  bridge.listen('outside_hours', () => app.timeEnded({ name: 'timeUp', rule: 'hours' }));
  bridge.listen('site_time_up', (payload) => {
    const site = app.state.sites.find((saved) => siteKey(saved) === payload?.site);
    app.timeEnded({ name: 'timeUp', rule: 'site', site: payload?.site ?? null, siteName: site?.name ?? payload?.site ?? '' });
  });
  bridge.listen('time_warning', (warning) => app.showTimeNotice(warning));
  bridge.listen('records_unavailable', () => app.recordsLost());
  bridge.listen('request', (payload) => onRefusal('request', payload));
  bridge.listen('blocked', (payload) => onRefusal('blocked', payload));
  app.shownTimeLeft = app.state.timeLeft;
  const texts = Object.fromEntries(pageTextKeys.map((key) => [key, lookupText(key)]));
  ignoring(api.setPageTexts(JSON.stringify(texts)));
  app.showScreen({ name: app.state.hasPin && introHidden(app.storage) ? 'home' : 'intro' });
  document.body.dataset.ready = 'true';
  try {
    const update = await api.checkUpdate();
    if (update && typeof update.version === 'string') {
      app.updateNotice = { version: update.version, status: 'ready' };
      if (app.screen.name === 'home')
        app.render();
    }
  } catch {
    // No update service yet, or no answer: no notice.
  }
}

// Tab from a screen's last control, or Shift+Tab from its first, would hand the focus to the
// window's next widget, and the engine keeps a hidden key-binding field inside each webview that
// takes it and never gives it back. The focus goes round inside the screen instead.
function focusStops() {
  const within = document.querySelector('dialog[open]') ?? root;
  return [...within.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')]
    .filter((node) => !node.disabled && node.tabIndex >= 0 && node.getClientRects().length > 0);
}

document.addEventListener('keydown', (event) => {
  // The engine names Shift+Tab "Unidentified" (its key is ISO_Left_Tab); only its code tells.
  const tab = event.key === 'Tab' || event.keyCode === 9;
  if (!tab || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey)
    return;
  const stops = focusStops();
  if (!stops.length)
    return;
  const from = event.shiftKey ? stops[0] : stops[stops.length - 1];
  if (document.activeElement !== from)
    return;
  event.preventDefault();
  (event.shiftKey ? stops[stops.length - 1] : stops[0]).focus();
});

// Tests and the screenshot tool reach the app through this one handle.
window.nestlaneApp = app;
start();
