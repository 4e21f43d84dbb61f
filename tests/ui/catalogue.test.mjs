// The text tables: every language has every key of the English table, in the same order, with the
// same placeholders, and nothing else; a text that takes a count has every plural form its language
// uses; the names that read the same everywhere do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const folder = fileURLToPath(new URL('../../ui/locales/', import.meta.url));
const codes = ['ar', 'de', 'en', 'es', 'fr', 'hi', 'ja', 'ko', 'pl', 'ru', 'ur'];
const table = (code) => JSON.parse(readFileSync(folder + code + '.json', 'utf8'));
const placeholders = (text) => (text.match(/\{[a-z]+\}/g) ?? []).sort();
const english = table('en');
const counted = Object.keys(english).filter((key) => typeof english[key] === 'object');
const categoryNames = ['zero', 'one', 'two', 'few', 'many', 'other'];

// The counts 0 to 200 the language's plural rules give each category, and "other", the fallback.
function countsOf(code) {
  const rules = new Intl.PluralRules(code);
  const found = new Map([['other', []]]);
  for (let count = 0; count <= 200; count++) {
    const category = rules.select(count);
    found.set(category, [...(found.get(category) ?? []), count]);
  }
  return found;
}
const categoriesOf = (code) => [...countsOf(code).keys()].sort();

test('the English table has its 245 keys, sixteen of them counted', () => {
  assert.equal(Object.keys(english).length, 245);
  assert.deepEqual(counted,
    ['timeHM', 'timeH', 'timeM', 'blockedTimes', 'pinTriesCount', 'extraAdded', 'warnLimit', 'warnHours', 'warnHoursMidnight', 'warnSite', 'grantRoom', 'adminSites', 'adminBlocked',
      'error_pin_locked', 'waitMinutes', 'waitHours']);
  assert.equal(english.error_pin_locked.one.replace('{seconds}', '1'), 'Too many tries. Please wait 1 second.');
});

test('the plural categories each language needs for 0 to 200', () => {
  const expected = { ar: 'few many one other two zero', pl: 'few many one other', ru: 'few many one other', ja: 'other', ko: 'other' };
  for (const code of codes)
    assert.equal(categoriesOf(code).join(' '), expected[code] ?? 'one other', code);
});

for (const code of codes) {
  test(`the ${code} table matches the English one`, () => {
    const texts = table(code);
    assert.deepEqual(Object.keys(texts), Object.keys(english), 'same keys in the same order');
    for (const [key, text] of Object.entries(english)) {
      const own = texts[key];
      if (!counted.includes(key)) {
        assert.equal(typeof own, 'string', key);
        assert.notEqual(own.trim(), '', key);
        assert.deepEqual(placeholders(own), placeholders(text), `placeholders of ${key}`);
        continue;
      }
      // Every form the language uses, and no name that is not a category. A form that only one
      // count takes may say the number in words ("one second"); a form that several counts take
      // (Russian "one" is also 21 and 31, French "one" also 0) must show the number itself.
      assert.equal(typeof own, 'object', key);
      const forms = Object.keys(own);
      assert.deepEqual(forms.filter((form) => !categoryNames.includes(form)), [], `${key}: unknown categories`);
      assert.deepEqual(categoriesOf(code).filter((category) => !forms.includes(category)), [], `${key}: missing categories`);
      assert.deepEqual(placeholders(own.other), placeholders(text.other), `placeholders of ${key}.other`);
      for (const form of forms) {
        assert.notEqual(own[form].trim(), '', `${key}.${form}`);
        for (const name of placeholders(own[form]))
          assert.ok(placeholders(text.other).includes(name), `${key}.${form}: ${name}`);
        const counts = countsOf(code).get(form) ?? [];
        if (counts.length > 1)
          assert.deepEqual(placeholders(own[form]), placeholders(text.other), `${key}.${form} stands for ${counts.slice(0, 3).join(', ')}…: it must show the number`);
      }
    }
    // The confirmation's own Cancel button is the one its text tells the reader to press.
    assert.ok(texts.openPlatformWarning.includes(texts.cancel), 'openPlatformWarning names the Cancel button');
    assert.equal(texts.appName, english.appName);
    assert.equal(texts.skin_tallowmere, english.skin_tallowmere);
  });
}
