// Language choice, text lookup, error texts and durations, on the real tables.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { chooseLanguage, errorText, formatDuration, languageCodes, lookupText, setTables } from '../../ui/js/texts.js';

const folder = fileURLToPath(new URL('../../ui/locales/', import.meta.url));
const tables = Object.fromEntries(languageCodes.map((code) => [code, JSON.parse(readFileSync(folder + code + '.json', 'utf8'))]));
setTables(tables);

test('the saved language, then the system preferences, then English', () => {
  const cases = [
    [null, ['pt-BR', 'de-AT'], 'pt', 'de', 'ltr'],
    [null, ['pt-BR', 'it'], 'sv', 'en', 'ltr'],
    ['fr', ['de'], 'de', 'fr', 'ltr'],
    [null, ['ur-PK'], '', 'ur', 'rtl'],
    ['', [], 'AR-EG', 'ar', 'rtl'],
    ['klingon', [], '', 'en', 'ltr'],
  ];
  for (const [saved, preferred, main, code, dir] of cases)
    assert.deepEqual(chooseLanguage(saved, preferred, main), { code, dir }, JSON.stringify([saved, preferred, main]));
});

test('lookup falls back to English, then to the key; placeholders are filled once', () => {
  chooseLanguage('de');
  assert.equal(lookupText('no_such_key'), 'no_such_key');
  const german = tables.de;
  setTables({ ...tables, de: { ...german, cancel: undefined } });
  assert.equal(lookupText('cancel'), tables.en.cancel);
  setTables(tables);
  chooseLanguage('en');
  assert.equal(lookupText('blockedTimes', { n: 3 }), '3×');
  assert.equal(lookupText('error_pin_locked', { seconds: 42 }), 'Too many tries. Please wait 42 seconds.');
  assert.equal(lookupText('removeConfirm', { name: '{name}' }), tables.en.removeConfirm.replace('{name}', '{name}'));
  assert.equal(lookupText('timeHM', { h: 1 }), '1 h  min');
});

test('error texts, the lock-out with its seconds read afresh', async () => {
  chooseLanguage('en');
  assert.equal(await errorText('pin_wrong'), tables.en.error_pin_wrong);
  assert.equal(await errorText('disk_full'), tables.en.error_unknown);
  assert.equal(await errorText({ odd: true }), tables.en.error_unknown);
  assert.equal(await errorText('pin_locked', async () => 0), 'Too many tries. Please wait 1 seconds.');
  assert.equal(await errorText('pin_locked', async () => 37), 'Too many tries. Please wait 37 seconds.');
});

test('durations in whole minutes and hours', () => {
  chooseLanguage('en');
  const cases = [
    [0, tables.en.timeNone],
    [59, tables.en.timeLess],
    [90, '1 min'],
    [3599, '59 min'],
    [3600, '1 h'],
    [5400, '1 h 30 min'],
    [7200, '2 h'],
  ];
  for (const [seconds, text] of cases)
    assert.equal(formatDuration(seconds), text, String(seconds));
});
