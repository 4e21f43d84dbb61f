// The usage report: the week's time, the sites, the refused addresses and the wrong PIN tries.

import { lookupText as t, formatDuration, currentLanguage } from '../texts.js';
import { barHeights, weekdayName, dayName } from '../sites.js';
import { confirmChoice, domainText, el } from '../view.js';
import { footer, parentHeader } from './common.js';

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

// A site's time in the report, against its own daily cap where the parent gave it one (the whole
// site saved under that domain).
function siteTime(app, domain, seconds) {
  const capped = app.state.sites.find((site) => site.domain === domain && Number.isInteger(site.daily_minutes));
  const time = formatDuration(seconds);
  return capped ? t('reportOfCap', { time, cap: formatDuration(capped.daily_minutes * 60) }) : time;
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
        el('li', {}, el('span', { class: 'grow' }, domainText(domain)), el('strong', { text: siteTime(app, domain, seconds) })))) : none()),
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
