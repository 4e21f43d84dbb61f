// The film player page: one saved film in the video service's privacy-enhanced player, nothing
// around it. An address without an acceptable film id leaves the page empty and asks nothing of
// the service.

export const embedOrigin = 'https://www.youtube-nocookie.com';
export const embedQuery = '?rel=0&playsinline=1&modestbranding=1';

export function isFilmId(id) {
  return typeof id === 'string' && /^[A-Za-z0-9_-]{6,20}$/.test(id);
}

export function embedAddress(id) {
  return `${embedOrigin}/embed/${id}${embedQuery}`;
}

function show() {
  const id = new URLSearchParams(location.search).get('v') ?? '';
  if (!isFilmId(id))
    return;
  const frame = document.createElement('iframe');
  frame.src = embedAddress(id);
  frame.title = 'YouTube film';
  frame.referrerPolicy = 'strict-origin-when-cross-origin';
  frame.allow = 'autoplay; encrypted-media; picture-in-picture; fullscreen';
  frame.allowFullscreen = true;
  document.getElementById('player').append(frame);
}

if (typeof document !== 'undefined')
  show();
