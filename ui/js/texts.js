// Texts: which language the interface speaks, and every visible word by key from its table.
// The tables are handed in (the page loads them from locales/; tests read the same files), so
// this module holds only the rules.

export const languageCodes = ['ar', 'de', 'en', 'es', 'fr', 'hi', 'ja', 'ko', 'pl', 'ru', 'ur'];
// Languages written right to left, including two the program has no table for.
export const rightToLeft = new Set(['ar', 'ur', 'he', 'fa']);

import { clockText } from './clock.js';

let tables = {};
let current = 'en';

export function setTables(loaded) {
  tables = loaded;
}

export function currentLanguage() {
  return current;
}

// The saved language first, then the system's preferred languages, then its main language; the
// first of them that has a table wins, English otherwise. Returns the code and the direction of
// writing, which the caller puts on the root element.
export function chooseLanguage(saved, preferred = [], main = '') {
  const candidates = [saved, ...preferred, main]
    .filter((candidate) => typeof candidate === 'string' && candidate !== '')
    .map((candidate) => candidate.toLowerCase().split('-')[0]);
  current = candidates.find((code) => languageCodes.includes(code)) ?? 'en';
  return { code: current, dir: rightToLeft.has(current) ? 'rtl' : 'ltr' };
}

// The text for a key in the current language (English when the table lacks it, the key itself
// when no table has it), with each {placeholder} replaced by its value in one pass; a missing
// value leaves nothing in its place. A text that takes a count is held as its forms by plural
// category ("one", "few", "other", ...); the first number among the values picks the form by the
// plural rules of the table's own language, "other" being the form of last resort.
export function lookupText(key, values = {}) {
  const own = tables[current]?.[key];
  const [entry, language] = own !== undefined && own !== null ? [own, current] : [tables.en?.[key], 'en'];
  const text = typeof entry === 'object' && entry !== null ? pluralForm(entry, language, values) : entry ?? key;
  return String(text).replace(/\{(\w+)\}/g, (_, name) => {
    const value = values[name];
    return value === undefined || value === null ? '' : String(value);
  });
}

const pluralRules = new Map();

function pluralForm(forms, language, values) {
  const count = Object.values(values).find((value) => typeof value === 'number' && Number.isFinite(value));
  if (count === undefined)
    return forms.other ?? '';
  if (!pluralRules.has(language))
    pluralRules.set(language, new Intl.PluralRules(language));
  return forms[pluralRules.get(language).select(count)] ?? forms.other ?? '';
}

// The text for a command's error. A lock-out names the seconds still to wait, read afresh from
// the core (`lockedSeconds` is a function returning a promise of them).
export async function errorText(error, lockedSeconds) {
  const code = typeof error === 'string' ? error : 'unknown';
  if (code === 'pin_locked') {
    let seconds = 0;
    try {
      seconds = await lockedSeconds();
    } catch {
      seconds = 0;
    }
    return lockoutText(Math.max(Number(seconds) || 0, 1));
  }
  const key = 'error_' + code;
  const text = lookupText(key);
  return text === key ? lookupText('error_unknown') : text;
}

// How long the PIN prompt waits: seconds under a minute, otherwise whole minutes rounded up (a
// wait never reads shorter than it is) in hours and minutes.
export function lockoutText(seconds) {
  if (seconds < 60)
    return lookupText('error_pin_locked', { seconds });
  const minutes = Math.ceil(seconds / 60);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  let time;
  if (hours === 0)
    time = lookupText('waitMinutes', { m: rest });
  else if (rest === 0)
    time = lookupText('waitHours', { h: hours });
  else
    time = lookupText('waitHoursMinutes', { hours: lookupText('waitHours', { h: hours }), minutes: lookupText('waitMinutes', { m: rest }) });
  return lookupText('error_pin_locked_wait', { time });
}

// A duration in whole minutes and hours, as the time pill and the report show it.
export function formatDuration(seconds) {
  const minutes = Math.floor(seconds / 60);
  if (minutes < 1)
    return lookupText(seconds > 0 ? 'timeLess' : 'timeNone');
  if (minutes < 60)
    return lookupText('timeM', { m: minutes });
  if (minutes % 60 === 0)
    return lookupText('timeH', { h: minutes / 60 });
  return lookupText('timeHM', { h: Math.floor(minutes / 60), m: minutes % 60 });
}

// Words that change with the hour they stand before, where a language has them: Spanish says
// "a las 2:00" but "a la 1:00".
const beforeTheHour = {
  es: (text) => text.replace(/(^|\s)([Ll])as (1:\d\d)(?!\d)/g, '$1$2a $3'),
};

// A sentence that names a time of day ("HH:MM", as the core gives it): the time as the language
// writes it, as {time} and {clock}. Hours that last until 24:00 end at midnight, which no clock
// says well in a sentence ("rests at 12:00 AM" reads as a time already past, "a las 0:00" too):
// each language has a sentence of its own for it, under the key + "Midnight".
export function clockSentence(key, clock, values = {}, language = current) {
  if (clock === '24:00')
    return lookupText(key + 'Midnight', values);
  const time = clockText(clock, language);
  const text = lookupText(key, { ...values, time, clock: time });
  return beforeTheHour[language]?.(text) ?? text;
}
