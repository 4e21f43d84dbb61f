// The interface page asks for all its modules at once: index.html names every module main.js
// reaches, and nothing else.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = join(dirname(fileURLToPath(import.meta.url)), '../../ui');

function reachedModules(start) {
  const seen = new Set();
  const visit = (file) => {
    for (const [, target] of readFileSync(file, 'utf8').matchAll(/^import[^'"]*from\s+'([^']+\.js)'/gm)) {
      const path = join(dirname(file), target);
      if (!seen.has(path)) {
        seen.add(path);
        visit(path);
      }
    }
  };
  visit(start);
  return [...seen].map((path) => relative(ui, path)).sort();
}

test('index.html preloads exactly the modules main.js imports, and the font the page starts with', () => {
  const page = readFileSync(join(ui, 'index.html'), 'utf8');
  const preloaded = [...page.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]).sort();
  assert.deepEqual(preloaded, reachedModules(join(ui, 'js/main.js')));
  const font = page.match(/<link rel="preload" href="([^"]+)" as="font"/)?.[1];
  assert.ok(font && readFileSync(join(ui, 'style.css'), 'utf8').includes(`url(${font})`), font);
});
