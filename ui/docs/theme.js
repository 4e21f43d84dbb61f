// The documentation pages' light and dark themes. Loaded in each page's head without defer, so
// the theme is on the root element before the first paint.
//
// The theme kept in local storage applies, unless the page's address names one (?theme=dark or
// ?theme=light, as the interface opens the pages in its own theme): that one holds for this view
// and is not kept. The round toggle flips the theme and keeps the choice. A storage that cannot
// be read or written changes nothing but the memory of the choice.
//
// Tab from the page's last control, or Shift+Tab from its first, goes round the page: leaving it
// would hand the focus to the engine's hidden key-binding field beside the page, which keeps it.
(() => {
  'use strict';

  const storageKey = 'family-theme';
  const root = document.documentElement;

  function storedTheme() {
    try {
      return window.localStorage.getItem(storageKey);
    } catch {
      return null;
    }
  }

  function store(theme) {
    try {
      window.localStorage.setItem(storageKey, theme);
    } catch {
      // The page keeps the theme for this view only.
    }
  }

  function askedTheme() {
    try {
      const value = new URL(window.location.href).searchParams.get('theme');
      return value === 'dark' || value === 'light' ? value : null;
    } catch {
      return null;
    }
  }

  const current = () => (root.dataset.theme === 'dark' ? 'dark' : 'light');

  function apply(theme) {
    if (theme === 'dark')
      root.dataset.theme = 'dark';
    else
      delete root.dataset.theme;
  }

  // Each toggle names what pressing it does. Links to the other pages carry the theme on, so a
  // page opened in the interface's theme leads to pages in the same theme.
  function label() {
    const dark = current() === 'dark';
    for (const button of document.querySelectorAll('button.theme-toggle')) {
      const text = button.getAttribute(dark ? 'data-label-light' : 'data-label-dark') ?? '';
      button.title = text;
      button.setAttribute('aria-label', text);
      button.setAttribute('aria-pressed', String(dark));
    }
    for (const link of document.querySelectorAll('a[href]')) {
      const written = link.getAttribute('href');
      if (written.startsWith('#'))
        continue;
      const target = new URL(written, window.location.href);
      if (target.protocol !== window.location.protocol || target.host !== window.location.host
        || !target.pathname.startsWith('/docs/'))
        continue;
      target.searchParams.set('theme', current());
      link.href = target.href;
    }
  }

  apply(askedTheme() ?? storedTheme());

  function focusStops() {
    return [...document.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')]
      .filter((node) => !node.disabled && node.tabIndex >= 0 && node.getClientRects().length > 0);
  }

  // The engine names Shift+Tab "Unidentified" (its key is ISO_Left_Tab); only its code tells.
  document.addEventListener('keydown', (event) => {
    const tab = event.key === 'Tab' || event.keyCode === 9;
    if (!tab || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey)
      return;
    const stops = focusStops();
    if (!stops.length || document.activeElement !== (event.shiftKey ? stops[0] : stops[stops.length - 1]))
      return;
    event.preventDefault();
    (event.shiftKey ? stops[stops.length - 1] : stops[0]).focus();
  });

  document.addEventListener('DOMContentLoaded', () => {
    label();
    for (const button of document.querySelectorAll('button.theme-toggle')) {
      button.addEventListener('click', () => {
        const next = current() === 'dark' ? 'light' : 'dark';
        apply(next);
        store(next);
        label();
      });
    }
  });
})();
