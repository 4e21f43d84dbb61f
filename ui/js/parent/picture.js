// A site's picture, chosen by the parent from a file and made square in the engine.

import { el } from '../view.js';

// Reads a picture file into a 256 × 256 square: the centred square of the picture, WebP where the
// engine writes it, JPEG otherwise. Resolves with the data address, null when no file was
// chosen, or rejects with "image_invalid".
export function pickPicture() {
  return new Promise((resolve, reject) => {
    const input = el('input', { type: 'file', accept: 'image/png,image/jpeg,image/webp,image/gif', class: 'visually-hidden' });
    let settled = false;
    const settle = (action) => {
      if (!settled) {
        settled = true;
        input.remove();
        action();
      }
    };
    input.addEventListener('change', async () => {
      const file = input.files?.[0];
      if (!file) {
        settle(() => resolve(null));
        return;
      }
      try {
        const picture = await squarePicture(file);
        settle(() => resolve(picture));
      } catch {
        settle(() => reject('image_invalid'));
      }
    });
    input.addEventListener('cancel', () => settle(() => resolve(null)));
    document.body.append(input);
    input.click();
  });
}

export async function squarePicture(file) {
  const bitmap = await createImageBitmap(file);
  try {
    const side = Math.min(bitmap.width, bitmap.height);
    if (!side)
      throw new Error('empty picture');
    const canvas = document.createElement('canvas');
    canvas.width = 256;
    canvas.height = 256;
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(bitmap, (bitmap.width - side) / 2, (bitmap.height - side) / 2, side, side, 0, 0, 256, 256);
    const webp = canvas.toDataURL('image/webp', 0.85);
    return webp.startsWith('data:image/webp') ? webp : canvas.toDataURL('image/jpeg', 0.85);
  } finally {
    bitmap.close();
  }
}
