// The look: light and dark themes, the colour skins, and the tile colours. Theme and skin are the
// interface's own preferences, kept in its local storage; only the window's theme is told to the
// shell.

export const skinTable = [
  { id: 'tallowmere', nameKey: 'skin_tallowmere', swatch: ['#40518A', '#4F9A5A'], character: null },
  { id: 'ocean', nameKey: 'skin_ocean', swatch: ['#1F6F8B', '#2F9E95'], character: null },
  { id: 'sunrise', nameKey: 'skin_sunrise', swatch: ['#A4553F', '#C98A36'], character: null },
  { id: 'space', nameKey: 'skin_space', swatch: ['#3B2F7A', '#F2B84B'], character: 'rocket' },
  { id: 'sea', nameKey: 'skin_sea', swatch: ['#1C6E8C', '#F28F6B'], character: 'whale' },
  { id: 'dinos', nameKey: 'skin_dinos', swatch: ['#4E7D2F', '#E8A33D'], character: 'dino' },
  { id: 'magic', nameKey: 'skin_magic', swatch: ['#8A4FB8', '#F2668B'], character: 'star' },
];

export const tilePalette = ['#40518A', '#4F9A5A', '#5B7DB1', '#7A6A9E', '#3E8A8A', '#B0626B', '#5E6B7A', '#6C8F3E', '#8A5A86'];

// The same domain always gets the same colour: a 32-bit rolling hash of its UTF-16 code units.
export function tileColour(domain) {
  let h = 0;
  for (const character of String(domain))
    h = (Math.imul(h, 31) + character.charCodeAt(0)) >>> 0;
  return tilePalette[h % tilePalette.length];
}

const themeKey = 'nestlane-theme';
const skinKey = 'nestlane-skin';

function read(storage, key) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(storage, key, value) {
  try {
    if (value === null)
      storage?.removeItem(key);
    else
      storage?.setItem(key, value);
  } catch {
    // A storage that cannot be written keeps the preference it had.
  }
}

export function storedTheme(storage) {
  const value = read(storage, themeKey);
  return value === 'light' || value === 'dark' ? value : null;
}

export function storedSkin(storage) {
  const value = read(storage, skinKey);
  return skinTable.some((skin) => skin.id === value) ? value : 'tallowmere';
}

export function skinById(id) {
  return skinTable.find((skin) => skin.id === id) ?? skinTable[0];
}

// The appearance of one document: `prefersDark` is a MediaQueryList-like object (matches, and
// change events), `setWindowTheme` the shell's operation ("light", "dark" or "system").
export function createAppearance({ storage, prefersDark, root, setWindowTheme }) {
  const effective = () => storedTheme(storage) ?? (prefersDark?.matches ? 'dark' : 'light');
  const apply = () => {
    root.dataset.theme = effective();
    root.dataset.skin = storedSkin(storage);
    try {
      Promise.resolve(setWindowTheme?.(storedTheme(storage) ?? 'system')).catch(() => {});
    } catch {
      // The window keeps its theme.
    }
  };
  prefersDark?.addEventListener?.('change', apply);
  return {
    apply,
    effectiveTheme: effective,
    savedTheme: () => storedTheme(storage),
    skin: () => storedSkin(storage),
    setTheme(theme) {
      write(storage, themeKey, theme === 'light' || theme === 'dark' ? theme : null);
      apply();
    },
    setSkin(id) {
      if (!skinTable.some((skin) => skin.id === id))
        return;
      write(storage, skinKey, id);
      root.dataset.skin = storedSkin(storage);
    },
  };
}
