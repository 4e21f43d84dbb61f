// Times of day and days of the week as each language writes them. The core names days "mon" …
// "sun" and times "HH:MM" (24:00 being the end of the day); the screens show them through Intl, so
// every language writes its own clock, with Western digits as the counts are.

export const dayNames = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'];

// Minutes after midnight of "HH:MM" (00:00 to 24:00), or null.
export function minutesOf(text) {
  const match = /^(\d\d):(\d\d)$/.exec(String(text ?? ''));
  if (!match)
    return null;
  const [hours, minutes] = [Number(match[1]), Number(match[2])];
  if (minutes > 59 || hours * 60 + minutes > 1440)
    return null;
  return hours * 60 + minutes;
}

export function timeText(minutes) {
  return `${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}`;
}

const formats = new Map();

function format(language, options) {
  const key = language + JSON.stringify(options);
  if (!formats.has(key)) {
    let made;
    try {
      made = new Intl.DateTimeFormat(language, { ...options, numberingSystem: 'latn' });
    } catch {
      made = new Intl.DateTimeFormat('en', options);
    }
    formats.set(key, made);
  }
  return formats.get(key);
}

// "07:30" as the language writes a time of day ("07:30", "7:30 AM", "午前7:30"). 24:00 is written
// as midnight is.
export function clockText(text, language) {
  const minutes = minutesOf(text);
  if (minutes === null)
    return String(text ?? '');
  const moment = new Date(2024, 0, 1, Math.floor(minutes / 60) % 24, minutes % 60);
  return format(language, { hour: 'numeric', minute: '2-digit' }).format(moment);
}

// A weekday's full name, standing alone ("Saturday", "samedi", "土曜日").
export function dayText(day, language) {
  const index = dayNames.indexOf(day);
  if (index < 0)
    return '';
  // 1 January 2024 was a Monday.
  return format(language, { weekday: 'long' }).format(new Date(2024, 0, 1 + index, 12));
}

// The week in the order the language's region begins it where the engine knows that (Sunday in
// the United States, Saturday in much of the Arab world), Monday first otherwise.
export function weekInOrder(language) {
  let first = 1;
  try {
    const locale = new Intl.Locale(language).maximize();
    const info = typeof locale.getWeekInfo === 'function' ? locale.getWeekInfo() : locale.weekInfo;
    if (Number.isInteger(info?.firstDay) && info.firstDay >= 1 && info.firstDay <= 7)
      first = info.firstDay;
  } catch {
    // Monday first.
  }
  return dayNames.map((_, index) => dayNames[(first - 1 + index) % 7]);
}
