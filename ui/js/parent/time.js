// The time card of the manage screen: the limit for every day, the extra time for today, and
// the week's own limits and hours.

import { lookupText as t, formatDuration, currentLanguage } from '../texts.js';
import { clockText, dayText, minutesOf, timeText, weekInOrder } from '../clock.js';
import { el, errorLine, icon } from '../view.js';
import { extraChoices, extraLabel, heading, select } from './common.js';

const limitChoices = [30, 60, 90, 120, 180];
// A day's own limit: as every day, none, or one of these.
const dayLimitChoices = [30, 60, 90, 120, 180, 240];
// A site's cap.
export const siteCapChoices = [15, 30, 60, 90, 120];
// The hours' menus, in half-hour steps; a time stored off these steps is offered as well.
const hourStep = 30;
const defaultHours = { from: '07:00', to: '20:00' };

// A menu's choices with a stored value that lies off them (set by a command, say), in order.
function withKept(choices, kept) {
  return [...new Set([...choices, ...(Number.isInteger(kept) ? [kept] : [])])].sort((a, b) => a - b);
}

export function limitCard(app, screen, status) {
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
        } }, extraLabel(minutes)))),
    weekPart(app, screen));
}

// Whether the parent has set anything for single days.
function weekInUse(time) {
  return Boolean(time) && (Object.keys(time.weekdayLimits ?? {}).length > 0 || Object.keys(time.hours ?? {}).length > 0);
}

// "Different on some days": a button, and once pressed (or while any day has its own rule) the
// week's table, saved whole.
function weekPart(app, screen) {
  const open = screen.week ?? weekInUse(app.state.time);
  if (!open) {
    return el('div', { class: 'start-row' },
      el('button', { type: 'button', class: 'small secondary', 'aria-expanded': 'false', 'data-focus-key': 'week-open',
        onclick: () => app.showScreen({ name: 'manage', pin: screen.pin, week: true, focus: 'week-table' }) },
      icon('calendar'), t('weekOpen')));
  }
  return weekTable(app, screen);
}

function timeChoices(language, first, last, kept) {
  const steps = [];
  for (let minutes = first; minutes <= last; minutes += hourStep)
    steps.push(minutes);
  return withKept(steps, kept >= first && kept <= last ? kept : null).map((minutes) =>
    [timeText(minutes), minutes === 1440 ? t('hoursMidnight') : clockText(timeText(minutes), language)]);
}

function weekTable(app, screen) {
  const language = currentLanguage();
  const time = app.state.time ?? {};
  const storedLimits = time.weekdayLimits ?? {};
  const storedHours = time.hours ?? {};
  const line = errorLine();
  const rows = weekInOrder(language).map((day) => {
    const dayId = `week-${day}`;
    const own = Object.hasOwn(storedLimits, day);
    const limit = own ? storedLimits[day] : undefined;
    const limitMenu = el('select', { id: `${dayId}-limit`, 'aria-labelledby': `${dayId} week-limit-head`, 'data-focus-key': `${dayId}-limit` },
      el('option', { value: 'same', selected: !own || null, text: t('weekSameLimit') }),
      el('option', { value: 'none', selected: (own && limit === null) || null, text: t('limitNone') }),
      withKept(dayLimitChoices, limit).map((minutes) =>
        el('option', { value: String(minutes), selected: limit === minutes || null, text: formatDuration(minutes * 60) })));
    const hours = storedHours[day] ?? null;
    const from = minutesOf(hours?.from ?? defaultHours.from);
    const to = minutesOf(hours?.to ?? defaultHours.to);
    const fromMenu = select(`${dayId}-from`, timeChoices(language, 0, 1440 - hourStep, from).map(([value, text]) => [value, text, minutesOf(value) === from]));
    const toMenu = select(`${dayId}-to`, timeChoices(language, hourStep, 1440, to).map(([value, text]) => [value, text, minutesOf(value) === to]));
    fromMenu.dataset.focusKey = `${dayId}-from`;
    toMenu.dataset.focusKey = `${dayId}-to`;
    const anyTime = el('input', { type: 'checkbox', id: `${dayId}-any`, checked: !hours || null, 'data-focus-key': `${dayId}-any` });
    const pair = el('div', { class: 'hours-pair', hidden: !hours || null },
      el('label', { for: `${dayId}-from`, text: t('hoursFrom') }), fromMenu,
      el('label', { for: `${dayId}-to`, text: t('hoursTo') }), toMenu);
    anyTime.addEventListener('change', () => {
      pair.hidden = anyTime.checked;
      for (const menu of [fromMenu, toMenu])
        menu.removeAttribute('aria-invalid');
    });
    for (const menu of [fromMenu, toMenu])
      menu.addEventListener('change', () => menu.removeAttribute('aria-invalid'));
    const row = el('tr', {},
      el('th', { scope: 'row', id: dayId, text: dayText(day, language) }),
      el('td', {}, limitMenu),
      el('td', {}, el('div', { class: 'hours-cell' },
        el('label', { class: 'check' }, anyTime, el('span', { text: t('hoursAnyTime') })), pair)));
    return { day, row, limitMenu, anyTime, fromMenu, toMenu };
  });

  let busy = false;
  const save = async () => {
    if (busy)
      return;
    line.textContent = '';
    const limits = {};
    const hours = {};
    let wrong = null;
    for (const { day, limitMenu, anyTime, fromMenu, toMenu } of rows) {
      if (limitMenu.value !== 'same')
        limits[day] = limitMenu.value === 'none' ? null : Number(limitMenu.value);
      if (anyTime.checked)
        continue;
      hours[day] = { from: fromMenu.value, to: toMenu.value };
      const ends = minutesOf(toMenu.value) > minutesOf(fromMenu.value);
      for (const menu of [fromMenu, toMenu])
        menu.toggleAttribute('aria-invalid', !ends);
      if (!ends && !wrong)
        wrong = toMenu;
    }
    if (wrong) {
      line.textContent = t('error_hours_invalid');
      wrong.focus();
      return;
    }
    busy = true;
    try {
      await app.api.setWeekdayLimits(screen.pin, limits);
      await app.api.setHours(screen.pin, hours);
    } catch (error) {
      busy = false;
      line.textContent = await app.errorText(error);
      return;
    }
    await app.refresh();
    app.shownTimeLeft = app.state.timeLeft;
    app.showScreen({ name: 'manage', pin: screen.pin, week: true, focus: 'week-save', weekMessage: t('weekSaved') });
  };

  const status = el('span', { class: 'status-line inline', role: 'status', text: screen.weekMessage ?? '' });
  return el('div', { class: 'week', role: 'group', 'aria-labelledby': 'week-title' },
    el('h3', { id: 'week-title', text: t('weekTitle'), tabindex: '-1', 'data-focus-key': 'week-table' }),
    el('p', { class: 'muted', text: t('weekText') }),
    el('div', { class: 'week-scroll' },
      el('table', { class: 'week-table' },
        el('thead', {}, el('tr', {},
          el('th', { scope: 'col', text: t('weekDay') }),
          el('th', { scope: 'col', id: 'week-limit-head', text: t('weekLimit') }),
          el('th', { scope: 'col', text: t('weekHours') }))),
        el('tbody', {}, rows.map(({ row }) => row)))),
    line,
    el('div', { class: 'start-row' },
      el('button', { type: 'button', class: 'primary', 'data-focus-key': 'week-save', onclick: save }, t('weekSave')),
      status));
}

// A saved site's cap, for its row in the list: none or one of the choices (a cap set otherwise
// is offered as it stands).
export function siteCapOptions(site) {
  const cap = Number.isInteger(site.daily_minutes) ? site.daily_minutes : null;
  const values = withKept(siteCapChoices, cap);
  return [['', t('siteCapNone'), cap === null],
    ...values.map((minutes) => [String(minutes), t('siteCapEach', { time: formatDuration(minutes * 60) }), cap === minutes])];
}
