// What an administrator's policy fixes, as the manage screen lists it: the parent sets their own
// rules within it and cannot loosen it.

import { lookupText as t, formatDuration } from '../texts.js';
import { el, icon } from '../view.js';

// YouTube's Restricted Mode: each mode and the text that names it, in menu order.
export const youtubeModes = { strict: 'youtubeStrict', moderate: 'youtubeModerate', off: 'youtubeOff' };

export function adminCard(policy) {
  if (!policy)
    return null;
  const lines = [];
  if (policy.sites?.length)
    lines.push(t('adminSites', { n: policy.sites.length }));
  if (policy.blocked?.length)
    lines.push(t('adminBlocked', { n: policy.blocked.length }));
  if (Number.isInteger(policy.dailyLimit))
    lines.push(t('adminDaily', { time: formatDuration(policy.dailyLimit * 60) }));
  if (Object.keys(policy.weekdayLimits ?? {}).length || Object.keys(policy.hours ?? {}).length)
    lines.push(t('adminWeek'));
  if (policy.search === 'on' || policy.search === 'off')
    lines.push(t(policy.search === 'on' ? 'adminSearchOn' : 'adminSearchOff'));
  if (Object.hasOwn(youtubeModes, policy.youtube ?? ''))
    lines.push(t('adminYoutube', { mode: t(youtubeModes[policy.youtube]) }));
  if (policy.pin)
    lines.push(t(policy.parentPin === false ? 'adminPinOnly' : 'adminPin'));
  return el('section', { class: 'card setting admin-card', 'aria-labelledby': 'admin-title' },
    el('h2', { id: 'admin-title' }, icon('building'), el('span', { text: t('adminTitle') })),
    el('p', { class: 'muted', text: t('adminText') }),
    lines.length > 0 && el('ul', { class: 'admin-list' }, lines.map((line) => el('li', { text: line }))));
}
