// More time for today, reached with the PIN from the screen that stopped the child: the grant fits
// the rule that stopped it (the day's time, the hours, or one site's cap).

import { lookupText as t, currentLanguage, clockSentence, formatDuration } from '../texts.js';
import { el, icon, statusLine } from '../view.js';
import { extraChoices, extraLabel, onEscape } from './common.js';

// More of one site's time counts only within the day's time and hours. Where the administrator's
// ceiling leaves no more of either to grant, what is left of it today is the most a site's grant
// can give; null where a parent could still give more of both.
function siteRoom(time, ceilings) {
  const minutes = (seconds) => (Number.isInteger(seconds) ? Math.ceil(seconds / 60) : null);
  const hours = ceilings.hoursRoom === 0 && ceilings.hoursCeiling != null && ceilings.hoursCeiling === time.hoursEnd
    ? minutes(time.hoursLeft) : null;
  const limit = ceilings.limitRoom === 0 && ceilings.limitByHours !== true && Number.isInteger(ceilings.dailyCeiling)
    ? minutes(time.limitLeft) : null;
  if (limit === null || (hours !== null && hours <= limit))
    return { room: hours, byHours: true };
  return { room: limit, byHours: false };
}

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
  // Where the administrator's ceiling decides, only grants that take effect are offered: the
  // choices below what is left, then what is left itself; none when nothing is. The screen says
  // whose limit it is and how much can still be given.
  const ceilings = time.ceilings ?? {};
  const forSite = rule === 'site' ? siteRoom(time, ceilings) : null;
  const room = rule === 'hours' ? ceilings.hoursRoom : rule === 'limit' ? ceilings.limitRoom : forSite?.room ?? null;
  const short = !early && Number.isInteger(room) && room < Math.max(...extraChoices);
  const choices = short ? [...extraChoices.filter((minutes) => minutes < room), ...(room > 0 ? [room] : [])] : extraChoices;
  const sentences = [];
  if (short) {
    // The administrator's daily time, or else their hours (which may leave no minute at all
    // within the parent's own).
    const byHours = forSite ? forSite.byHours
      : rule === 'hours' || ceilings.limitByHours === true || !Number.isInteger(ceilings.dailyCeiling);
    sentences.push(byHours
      ? clockSentence('grantAdminHours', ceilings.hoursCeiling, {}, language)
      : t('grantAdminLimit', { time: formatDuration(ceilings.dailyCeiling * 60) }));
    sentences.push(room > 0 ? t('grantRoom', { m: room }) : t('grantNoRoom'));
  } else if (early) {
    sentences.push(clockSentence('grantHoursEarly', time.opens.time, {}, language));
  } else if (rule === 'hours') {
    sentences.push(clockSentence('grantHoursText', time.hoursEnd, {}, language));
  } else if (rule === 'site') {
    sentences.push(t('grantSiteText', { name: siteName }));
  } else {
    sentences.push(t('grantLimitText'));
  }
  const text = sentences.join(' ');
  const offered = !early && choices.length > 0;
  return el('main', { class: 'screen center' },
    el('section', { class: 'card narrow message', onkeydown: onEscape(done) },
      icon('clock', 'large'),
      el('h1', { text: t('grantTitle') }),
      el('p', { text }),
      early
        ? el('div', { class: 'button-row' },
          el('button', { type: 'button', class: 'primary', 'data-autofocus': true, onclick: () => app.openManage(pin) }, t('grantSettings')))
        : offered && el('div', { class: 'button-row' }, choices.map((minutes) =>
          el('button', { type: 'button', class: 'secondary', 'data-focus-key': `grant:${minutes}`, 'data-autofocus': minutes === choices[0] || null,
            onclick: () => add(minutes) }, extraLabel(minutes)))),
      status,
      el('div', { class: 'button-row' },
        el('button', { type: 'button', class: offered ? 'primary' : 'secondary', 'data-focus-key': 'grant-done',
          'data-autofocus': !early && !offered ? true : null, onclick: done }, t('done')))));
}
