// Runs at document start in the main frame of every page of the content webview. On the result
// pages of the search front end it hides everything but the results: the search form (so a child
// cannot change the safe-search setting), the header, navigation links, advertisements and
// feedback buttons.
(() => {
  'use strict';
  if (location.hostname !== '@SEARCH_HTML_HOST@') {
    return;
  }
  document.addEventListener('DOMContentLoaded', () => {
    const hidden = '#header, .header, form, .nav-link, .result--ad, .feedback-btn, .zci-wrapper, #bottom_spacing2';
    for (const element of document.querySelectorAll(hidden)) {
      element.style.setProperty('display', 'none', 'important');
    }
    if (document.body) {
      document.body.style.paddingTop = '16px';
    }
  });
})();
