// Plain rules the parent's screens work with: the big open platforms, whether a typed address
// points into a page, how a saved site is named in commands, and the report's bars.

// Registrable domains of large platforms where anyone can post anything, in the order the
// warning looks them up. Saving one whole opens everything on it.
export const openPlatforms = [
  'youtube.com', 'reddit.com', 'discord.com', 'discord.gg', 'tiktok.com', 'x.com', 'twitter.com', 'instagram.com',
  'facebook.com', 'twitch.tv', 'google.com', 'bing.com', 'pinterest.com', 'tumblr.com', 'imgur.com', 'snapchat.com',
  'threads.com', 'vimeo.com', 'dailymotion.com', 'kick.com', 'rumble.com', '4chan.org', 'bsky.app',
];
// YouTube's short links count as YouTube.
const shortLinks = new Map([['youtu.be', 'youtube.com']]);

// A typed address read as the parent means it: as typed with a scheme, else as https.
function readAddress(typed) {
  const text = String(typed ?? '').trim();
  if (text === '')
    return null;
  try {
    return new URL(text.includes('://') ? text : 'https://' + text);
  } catch {
    return null;
  }
}

// The open platform a typed address belongs to, or null.
export function platformOf(typed) {
  const address = readAddress(typed);
  if (!address)
    return null;
  const host = address.hostname.toLowerCase().replace(/^www\./, '');
  if (shortLinks.has(host))
    return shortLinks.get(host);
  return openPlatforms.find((domain) => host === domain || host.endsWith('.' + domain)) ?? null;
}

// Whether a typed address names something inside a site (a path or a query) rather than the
// site itself.
export function pointsIntoPage(typed) {
  const address = readAddress(typed);
  if (!address)
    return false;
  return address.pathname.replace(/\/+$/, '') !== '' || address.search.length > 1;
}

// How commands name a saved site: a single page by its address, a whole site by its domain.
export function siteKey(site) {
  return site.exact ? site.url : site.domain;
}

// The report's bars: each day's height as a whole percentage of the larger of one minute and
// the longest day.
export function barHeights(days) {
  const longest = Math.max(60, ...days.map((day) => Number(day.seconds) || 0));
  return days.map((day) => Math.round(((Number(day.seconds) || 0) / longest) * 100));
}

// The short weekday name of a "2026-10-12" date in a language, read as noon local time of that
// day (so that no time zone moves it to a neighbouring day).
export function weekdayName(date, language) {
  return formatDateKey(date, language, { weekday: 'short' });
}

// A date key as the language writes a day in full ("Tuesday, 15 December").
export function dayName(date, language) {
  return formatDateKey(date, language, { weekday: 'long', day: 'numeric', month: 'long', numberingSystem: 'latn' });
}

function formatDateKey(date, language, options) {
  const [year, month, day] = String(date).split('-').map(Number);
  const noon = new Date(year, (month || 1) - 1, day || 1, 12);
  if (Number.isNaN(noon.getTime()))
    return '';
  return new Intl.DateTimeFormat(language, options).format(noon);
}
