// The text tables: every language has every key of the English table, with the same placeholders,
// and nothing else; the names that read the same everywhere do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const folder = fileURLToPath(new URL('../../ui/locales/', import.meta.url));
const codes = ['ar', 'de', 'en', 'es', 'fr', 'hi', 'ja', 'ko', 'pl', 'ru', 'ur'];
const table = (code) => JSON.parse(readFileSync(folder + code + '.json', 'utf8'));
const placeholders = (text) => (text.match(/\{[a-z]+\}/g) ?? []).sort();
const english = table('en');

test('the English table has its 169 keys', () => {
  assert.equal(Object.keys(english).length, 169);
  assert.equal(english.blockedTimes.replace('{n}', '3'), '3×');
  assert.equal(english.error_pin_locked.replace('{seconds}', '42'), 'Too many tries. Please wait 42 seconds.');
});

for (const code of codes.filter((c) => c !== 'en')) {
  test(`the ${code} table matches the English one`, () => {
    const texts = table(code);
    assert.deepEqual(Object.keys(texts), Object.keys(english), 'same keys in the same order');
    for (const [key, text] of Object.entries(english)) {
      assert.equal(typeof texts[key], 'string', key);
      assert.notEqual(texts[key].trim(), '', key);
      assert.deepEqual(placeholders(texts[key]), placeholders(text), `placeholders of ${key}`);
    }
    assert.equal(texts.appName, english.appName);
    assert.equal(texts.skin_tallowmere, english.skin_tallowmere);
  });
}
