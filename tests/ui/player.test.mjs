// Which film ids the player page accepts, and the address it frames.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { embedAddress, isFilmId } from '../../ui/js/player.js';

test('film ids of 6 to 20 letters, digits, "-" and "_"', () => {
  for (const id of ['abcdef', 'dQw4w9WgXcQ', 'a_b-c_d-e_f', 'x'.repeat(20)])
    assert.ok(isFilmId(id), id);
  for (const id of ['abcde', 'x'.repeat(21), 'abc.def', 'abc def', 'äbcdef', '', null])
    assert.ok(!isFilmId(id), String(id));
  assert.equal(embedAddress('dQw4w9WgXcQ'), 'https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?rel=0&playsinline=1&modestbranding=1');
});
