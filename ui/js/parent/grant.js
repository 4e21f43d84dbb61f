// More time for today, reached with the PIN from the screen that stopped the child: the grant fits
// the rule that stopped it (the day's time, the hours, or one site's cap).

import { lookupText as t, currentLanguage } from '../texts.js';
import { clockText } from '../clock.js';
import { el, icon, statusLine } from '../view.js';
import { extraChoices, extraLabel, onEscape } from './common.js';

export function grant(app, screen) {
  const { pin, rule = 'limit', site = null, siteName = '' } = screen;
  const time = app.state.time ?? {};
  const language = currentLanguage();
  // Hours that have not begun today do not begin earlier by a grant: that is the hours' own
  // setting.
  const early = rule === 'hours' && time.opens && time.opens.date === time.date;
  const status = statusLine(screen.message ?? '');
  const done = () => app.goHome();
  let busy = false;
  const add = async (minutes) => {
    if (busy)
      return;
    busy = true;
    try {
      await app.api.grantTime(pin, rule, site ?? '', minutes);
    } catch (error) {
      busy = false;
      status.textContent = await app.errorText(error);
      return;
    }
    await app.refresh();
    app.shownTimeLeft = app.state.timeLeft;
    app.showScreen({ ...screen, message: t('extraAdded', { m: minutes }), focus: 'grant-done' });
  };
  let text;
  if (early)
    text = t('grantHoursEarly', { time: clockText(time.opens.time, language) });
  else if (rule === 'hours')
    text = t('grantHoursText', { time: time.hoursEnd ? clockText(time.hoursEnd, language) : '' });
  else if (rule === 'site')
    text = t('grantSiteText', { name: siteName });
  else
    text = t('grantLimitText');
  return el('main', { class: 'screen center' },
    el('section', { class: 'card narrow message', onkeydown: onEscape(done) },
      icon('clock', 'large'),
      el('h1', { text: t('grantTitle') }),
      el('p', { text }),
      early
        ? el('div', { class: 'button-row' },
          el('button', { type: 'button', class: 'primary', 'data-autofocus': true, onclick: () => app.openManage(pin) }, t('grantSettings')))
        : el('div', { class: 'button-row' }, extraChoices.map((minutes) =>
          el('button', { type: 'button', class: 'secondary', 'data-focus-key': `grant:${minutes}`, 'data-autofocus': minutes === extraChoices[0] || null,
            onclick: () => add(minutes) }, extraLabel(minutes)))),
      status,
      el('div', { class: 'button-row' },
        el('button', { type: 'button', class: early ? 'secondary' : 'primary', 'data-focus-key': 'grant-done', onclick: done }, t('done')))));
}
