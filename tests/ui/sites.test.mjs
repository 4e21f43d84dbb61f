// The parent's plain rules: open platforms, page addresses, site keys and the report's bars.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { barHeights, openPlatforms, platformOf, pointsIntoPage, siteKey, weekdayName } from '../../ui/js/sites.js';

test('open platforms: the host or a subdomain, YouTube short links, nothing by mere letters', () => {
  assert.equal(openPlatforms.length, 23);
  const cases = [
    ['youtube.com', 'youtube.com'],
    ['  https://www.YouTube.com/watch?v=abc  ', 'youtube.com'],
    ['youtu.be/dQw4w9WgXcQ', 'youtube.com'],
    ['m.youtube.com/watch?v=1', 'youtube.com'],
    ['old.reddit.com/r/aww', 'reddit.com'],
    ['discord.gg/invite', 'discord.gg'],
    ['http://bsky.app/profile/x', 'bsky.app'],
    ['notyoutube.com', null],
    ['youtube.com.example.org', null],
    ['bbc.co.uk/bitesize', null],
    ['', null],
    ['   ', null],
    ['http://', null],
  ];
  for (const [typed, platform] of cases)
    assert.equal(platformOf(typed), platform, typed);
});

test('an address points into a page when it has a path or a query', () => {
  const cases = [
    ['youtube.com', false],
    ['youtube.com/', false],
    ['youtube.com///', false],
    ['https://www.youtube.com/watch?v=abc', true],
    ['youtube.com/?', false],
    ['youtube.com/?v=1', true],
    ['youtu.be/dQw4w9WgXcQ', true],
    ['bbc.co.uk/bitesize/', true],
    ['', false],
    ['http://', false],
  ];
  for (const [typed, answer] of cases)
    assert.equal(pointsIntoPage(typed), answer, typed);
});

test('a single page is named by its address, a whole site by its domain', () => {
  assert.equal(siteKey({ domain: 'pages.example', url: 'https://pages.example/story', exact: true }), 'https://pages.example/story');
  assert.equal(siteKey({ domain: 'kids.example', url: 'https://kids.example/', exact: false }), 'kids.example');
});

test('bars are scaled against the longer of one minute and the longest day', () => {
  assert.deepEqual(barHeights([{ seconds: 30 }, { seconds: 0 }, { seconds: 15 }]), [50, 0, 25]);
  assert.deepEqual(barHeights([{ seconds: 3600 }, { seconds: 1200 }, { seconds: 1 }]), [100, 33, 0]);
  assert.deepEqual(barHeights([]), []);
});

test('weekday names come in the interface language, read at noon of the day in any time zone', () => {
  const zone = process.env.TZ;
  try {
    for (const place of ['Pacific/Kiritimati', 'Pacific/Pago_Pago', 'Europe/Berlin']) {
      process.env.TZ = place;
      assert.equal(weekdayName('2026-10-12', 'en'), 'Mon', place);
      assert.equal(weekdayName('2026-10-18', 'en'), 'Sun', place);
    }
  } finally {
    if (zone === undefined)
      delete process.env.TZ;
    else
      process.env.TZ = zone;
  }
  assert.equal(weekdayName('not a date', 'en'), '');
});
