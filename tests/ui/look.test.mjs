// Tile colours and the stored look.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createAppearance, skinTable, storedSkin, storedTheme, tileColour, tilePalette } from '../../ui/js/look.js';

test('a domain always gets the same palette colour', () => {
  assert.equal(tileColour('abc'), '#40518A');
  assert.equal(tileColour('kids.example'), tileColour('kids.example'));
  assert.ok(tilePalette.includes(tileColour('ärger.example')));
  assert.ok(tilePalette.includes(tileColour('a-very-long-domain-name-that-overflows-thirty-two-bits.example')));
});

function memoryStorage(values = {}) {
  return {
    values,
    getItem: (key) => (key in values ? values[key] : null),
    setItem: (key, value) => { values[key] = String(value); },
    removeItem: (key) => { delete values[key]; },
  };
}

test('stored values outside the lists count as absent; a broken storage gives the defaults', () => {
  assert.equal(storedTheme(memoryStorage({ 'nestlane-theme': 'sepia' })), null);
  assert.equal(storedSkin(memoryStorage({ 'nestlane-skin': 'neon' })), 'tallowmere');
  const broken = { getItem() { throw new Error('denied'); } };
  assert.equal(storedTheme(broken), null);
  assert.equal(storedSkin(broken), 'tallowmere');
  assert.equal(skinTable.length, 7);
});

test('the theme follows the computer until one is stored', () => {
  const listeners = [];
  const prefersDark = { matches: false, addEventListener: (_, f) => listeners.push(f) };
  const root = { dataset: {} };
  const asked = [];
  const storage = memoryStorage();
  const look = createAppearance({ storage, prefersDark, root, setWindowTheme: (t) => asked.push(t) });
  look.apply();
  assert.equal(root.dataset.theme, 'light');
  prefersDark.matches = true;
  listeners.forEach((f) => f());
  assert.equal(root.dataset.theme, 'dark');
  look.setTheme('light');
  assert.equal(storage.values['nestlane-theme'], 'light');
  prefersDark.matches = false;
  listeners.forEach((f) => f());
  prefersDark.matches = true;
  listeners.forEach((f) => f());
  assert.equal(root.dataset.theme, 'light');
  look.setTheme(null);
  assert.equal(root.dataset.theme, 'dark');
  assert.deepEqual(asked.slice(-2), ['light', 'system']);
  look.setSkin('sea');
  assert.equal(root.dataset.skin, 'sea');
  look.setSkin('neon');
  assert.equal(root.dataset.skin, 'sea');
});
