// Language choice, text lookup, error texts and durations, on the real tables.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { chooseLanguage, clockSentence, errorText, formatDuration, languageCodes, lookupText, setTables } from '../../ui/js/texts.js';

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

test('a count picks its plural form by the rules of the table it comes from', () => {
  // What each language writes for 1, 2, 5, 11, 21, 22 and 100 of something.
  const counts = [1, 2, 5, 11, 21, 22, 100];
  const cases = [
    ['en', 'error_pin_locked', ['1 second.', '2 seconds.', '5 seconds.', '11 seconds.', '21 seconds.', '22 seconds.', '100 seconds.']],
    ['de', 'error_pin_locked', ['1 Sekunde.', '2 Sekunden.', '5 Sekunden.', '11 Sekunden.', '21 Sekunden.', '22 Sekunden.', '100 Sekunden.']],
    ['es', 'error_pin_locked', ['1 segundo.', '2 segundos.', '5 segundos.', '11 segundos.', '21 segundos.', '22 segundos.', '100 segundos.']],
    ['fr', 'error_pin_locked', ['1 seconde.', '2 secondes.', '5 secondes.', '11 secondes.', '21 secondes.', '22 secondes.', '100 secondes.']],
    ['pl', 'error_pin_locked', ['1 sekundę.', '2 sekundy.', '5 sekund.', '11 sekund.', '21 sekund.', '22 sekundy.', '100 sekund.']],
    ['ru', 'error_pin_locked', ['1 секунду.', '2 секунды.', '5 секунд.', '11 секунд.', '21 секунду.', '22 секунды.', '100 секунд.']],
    ['ar', 'error_pin_locked', ['ثانية واحدة.', 'ثانيتين.', '5 ثوانٍ.', '11 ثانية.', '21 ثانية.', '22 ثانية.', '100 ثانية.']],
    ['hi', 'error_pin_locked', ['1 सेकंड', '2 सेकंड', '5 सेकंड', '11 सेकंड', '21 सेकंड', '22 सेकंड', '100 सेकंड']],
    ['ur', 'timeH', ['1 گھنٹہ', '2 گھنٹے', '5 گھنٹے', '11 گھنٹے', '21 گھنٹے', '22 گھنٹے', '100 گھنٹے']],
    ['ja', 'error_pin_locked', ['1秒', '2秒', '5秒', '11秒', '21秒', '22秒', '100秒']],
    ['ko', 'error_pin_locked', ['1초', '2초', '5초', '11초', '21초', '22초', '100초']],
  ];
  for (const [code, key, expected] of cases) {
    chooseLanguage(code);
    counts.forEach((count, index) => {
      const text = lookupText(key, { seconds: count, h: count });
      assert.ok(text.includes(expected[index]), `${code} ${count}: ${text}`);
      assert.ok(!text.includes('{'), `${code} ${count}: ${text}`);
    });
  }
  // The first number among the values counts; no number means the "other" form.
  chooseLanguage('ur');
  assert.equal(lookupText('timeHM', { h: 1, m: 5 }), '1 گھنٹہ 5 منٹ');
  assert.equal(lookupText('timeH', {}), tables.ur.timeH.other.replace('{h}', ''));
  // A language without its own form of a text counts by English rules, in English.
  setTables({ ...tables, ru: { ...tables.ru, extraAdded: undefined } });
  chooseLanguage('ru');
  assert.equal(lookupText('extraAdded', { m: 1 }), '1 minute added for today.');
  setTables(tables);
});

test('error texts, the lock-out with its seconds read afresh', async () => {
  chooseLanguage('en');
  assert.equal(await errorText('pin_wrong'), tables.en.error_pin_wrong);
  assert.equal(await errorText('disk_full'), tables.en.error_unknown);
  assert.equal(await errorText({ odd: true }), tables.en.error_unknown);
  assert.equal(await errorText('pin_locked', async () => 0), 'Too many tries. Please wait 1 second.');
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

test('a PIN lock-out names seconds under a minute, then whole minutes and hours, never less than is left', async () => {
  const { lockoutText } = await import('../../ui/js/texts.js');
  chooseLanguage('en');
  const cases = [
    [1, 'Too many tries. Please wait 1 second.'],
    [59, 'Too many tries. Please wait 59 seconds.'],
    [60, 'Too many tries. Please wait 1 minute.'],
    [61, 'Too many tries. Please wait 2 minutes.'],
    [300, 'Too many tries. Please wait 5 minutes.'],
    [3599, 'Too many tries. Please wait 1 hour.'],
    [3601, 'Too many tries. Please wait 1 hour and 1 minute.'],
    [7140, 'Too many tries. Please wait 1 hour and 59 minutes.'],
    [14399, 'Too many tries. Please wait 4 hours.'],
    [14400, 'Too many tries. Please wait 4 hours.'],
  ];
  for (const [seconds, text] of cases)
    assert.equal(lockoutText(seconds), text, String(seconds));
  // The lock-out read from the core goes through the same words.
  assert.equal(await errorText('pin_locked', async () => 14400), 'Too many tries. Please wait 4 hours.');
  // Every language fills in its own units, with no placeholder left over.
  for (const code of languageCodes) {
    chooseLanguage(code);
    for (const seconds of [60, 300, 3660, 14400]) {
      const text = lockoutText(seconds);
      assert.doesNotMatch(text, /[{}]/, `${code} ${seconds}: ${text}`);
      assert.notEqual(text, lookupText('error_pin_locked', { seconds: 1 }), `${code} ${seconds}`);
    }
  }
  chooseLanguage('en');
});

// Hours that last until 24:00 end at midnight: every language says so in a sentence of its own,
// never with a clock (which reads as a time already past: "12:00 AM", "0:00", "24:00"); any other
// time is written as the language writes its clock, and Spanish says "a la 1:00" but "a las 2:00".
test('midnight and clock sentences in every language', () => {
  setTables(tables);
  const clockLike = /\b(0?0|12|24)[:.]00\b|午前0|오전 12/;
  for (const code of languageCodes) {
    chooseLanguage(code);
    for (const [key, values] of [['warnHours', { m: 5 }], ['grantHoursText', {}], ['grantAdminHours', {}]]) {
      const midnight = clockSentence(key, '24:00', values, code);
      assert.equal(midnight, lookupText(key + 'Midnight', values), `${code} ${key}`);
      assert.doesNotMatch(midnight, clockLike, `${code} ${key}: ${midnight}`);
      assert.notEqual(midnight, clockSentence(key, '23:00', values, code), `${code} ${key}`);
      const evening = clockSentence(key, '20:00', values, code);
      assert.ok(/8|20/.test(evening) && !evening.includes('{'), `${code} ${key}: ${evening}`);
    }
  }
  const spanish = [['01:00', 'a la 1:00'], ['01:30', 'a la 1:30'], ['13:00', 'a las 13:00'], ['11:00', 'a las 11:00'], ['00:30', 'a las 0:30']];
  chooseLanguage('es');
  for (const [clock, said] of spanish) {
    assert.ok(clockSentence('restOpensAt', clock, {}, 'es').includes(said), `${clock}: ${clockSentence('restOpensAt', clock, {}, 'es')}`);
    assert.ok(clockSentence('warnHours', clock, { m: 5 }, 'es').toLowerCase().includes(said), clock);
  }
  chooseLanguage('en');
  assert.equal(clockSentence('grantHoursText', '24:00'), 'Keep Nestlane open a little longer today. Today it rests at midnight.');
  assert.equal(clockSentence('grantAdminHours', '20:00'), "Your administrator's hours end at 8:00 PM.");
});
