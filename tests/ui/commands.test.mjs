// The command wrapper sends each command's name with exactly its argument keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { commandsOver, ignoring } from '../../ui/js/commands.js';

test('every method sends its command and its argument keys', async () => {
  const sent = [];
  const api = commandsOver(async (name, args) => {
    sent.push([name, args]);
    return null;
  });
  const calls = [
    [() => api.getState(), 'get_state', {}],
    [() => api.setFirstPin('1234'), 'set_first_pin', { pin: '1234' }],
    [() => api.checkPin('1234'), 'check_pin', { pin: '1234' }],
    [() => api.changePin('1234', '5678'), 'change_pin', { pin: '1234', newPin: '5678' }],
    [() => api.addSite('1234', '', 'kids.example'), 'add_site', { pin: '1234', name: '', address: 'kids.example', exact: false }],
    [() => api.addSite('1234', 'K', 'k.example/p', true), 'add_site', { pin: '1234', name: 'K', address: 'k.example/p', exact: true }],
    [() => api.removeSite('1234', 'k.example'), 'remove_site', { pin: '1234', domain: 'k.example' }],
    [() => api.setSiteImage('1234', 'k.example', null), 'set_site_image', { pin: '1234', domain: 'k.example', image: null }],
    [() => api.reorderSites('1234', ['a', 'b']), 'reorder_sites', { pin: '1234', domains: ['a', 'b'] }],
    [() => api.setLanguage('1234', null), 'set_language', { pin: '1234', language: null }],
    [() => api.setSearchEnabled('1234', true), 'set_search_enabled', { pin: '1234', enabled: true }],
    [() => api.setYoutubeRestrict('1234', 'moderate'), 'set_youtube_restrict', { pin: '1234', mode: 'moderate' }],
    [() => api.setDailyLimit('1234', 90), 'set_daily_limit', { pin: '1234', minutes: 90 }],
    [() => api.addExtraTime('1234', 15), 'add_extra_time', { pin: '1234', minutes: 15 }],
    [() => api.setWeekdayLimits('1234', { sat: 120, sun: null }), 'set_weekday_limits', { pin: '1234', limits: { sat: 120, sun: null } }],
    [() => api.setHours('1234', { mon: { from: '07:00', to: '20:00' } }), 'set_hours', { pin: '1234', hours: { mon: { from: '07:00', to: '20:00' } } }],
    [() => api.setSiteLimit('1234', 'k.example', null), 'set_site_limit', { pin: '1234', domain: 'k.example', minutes: null }],
    [() => api.grantTime('1234', 'site', 'k.example', 15), 'grant_time', { pin: '1234', rule: 'site', domain: 'k.example', minutes: 15 }],
    [() => api.grantTime('1234', 'hours', 'k.example', 30), 'grant_time', { pin: '1234', rule: 'hours', minutes: 30 }],
    [() => api.getReport('1234'), 'get_report', { pin: '1234', days: 7 }],
    [() => api.clearReport('1234'), 'clear_report', { pin: '1234' }],
    [() => api.clearSiteData('1234'), 'clear_site_data', { pin: '1234' }],
    [() => api.openOutside('1234', 'guide'), 'open_outside', { pin: '1234', link: 'guide' }],
    [() => api.openSite('https://k.example/'), 'open_site', { url: 'https://k.example/' }],
    [() => api.navigate('back'), 'navigate', { action: 'back' }],
    [() => api.search('owls'), 'search', { query: 'owls' }],
    [() => api.showInterface(false), 'show_interface', { full: false }],
    [() => api.setPageTexts('{}'), 'set_page_texts', { texts: '{}' }],
    [() => api.checkUpdate(), 'check_update', {}],
    [() => api.installUpdate(), 'install_update', {}],
  ];
  assert.equal(Object.keys(api).length, 28);
  for (const [run, name, args] of calls) {
    sent.length = 0;
    await run();
    assert.deepEqual(sent, [[name, args]], name);
  }
});

test('a refusal arrives as its error code, and ignored calls swallow it', async () => {
  const api = commandsOver(async () => {
    throw 'pin_wrong';
  });
  await assert.rejects(api.checkPin('0000'), (error) => error === 'pin_wrong');
  assert.equal(await ignoring(api.clearReport('0000')), undefined);
});
