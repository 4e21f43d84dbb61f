// The text tables. English comes with the page, as every other table falls back on it; another
// language's table is loaded when that language is chosen, each once (JSON modules from the own
// origin), so that a start loads one or two tables, not eleven.
import en from '../locales/en.json' with { type: 'json' };

const loaded = { en };

// Every table loaded so far, with the one for `code` among them; a table that cannot be loaded
// is left out, and the texts fall back on English.
export async function tablesWith(code) {
  if (!Object.hasOwn(loaded, code)) {
    try {
      loaded[code] = (await import(`../locales/${code}.json`, { with: { type: 'json' } })).default;
    } catch {
      return loaded;
    }
  }
  return loaded;
}
