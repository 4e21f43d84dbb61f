// Small builders for the screens: elements from plain values (never HTML text from data), the
// icons, the brand mark, the portrait, the site badge, the brand footer and the message lines.

import { iconShapes } from './icon_shapes.js';
import { tileColour, skinById } from './look.js';
import { lookupText as t } from './texts.js';

const svgNamespace = 'http://www.w3.org/2000/svg';

// el('button', { class: 'primary', onclick: f, 'aria-label': '…' }, child, 'text', …)
export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false)
      continue;
    if (name.startsWith('on') && typeof value === 'function')
      node.addEventListener(name.slice(2), value);
    else if (name === 'text')
      node.textContent = value;
    else if (name === 'style' && typeof value === 'object')
      for (const [property, setting] of Object.entries(value))
        node.style.setProperty(property, setting);
    else
      node.setAttribute(name, value === true ? '' : String(value));
  }
  node.append(...children.flat().filter((child) => child !== null && child !== undefined && child !== false));
  return node;
}

// Each icon is built once and cloned afterwards: a long list draws hundreds of them.
const iconTemplates = new Map();

export function icon(name, extraClass = '') {
  let template = iconTemplates.get(name);
  if (!template) {
    template = document.createElementNS(svgNamespace, 'svg');
    template.setAttribute('viewBox', '0 0 24 24');
    template.setAttribute('fill', 'none');
    template.setAttribute('stroke', 'currentColor');
    template.setAttribute('stroke-width', '2');
    template.setAttribute('stroke-linecap', 'round');
    template.setAttribute('stroke-linejoin', 'round');
    template.setAttribute('aria-hidden', 'true');
    template.setAttribute('focusable', 'false');
    for (const [tag, attributes] of iconShapes[name] ?? []) {
      const shape = document.createElementNS(svgNamespace, tag);
      for (const [attribute, value] of Object.entries(attributes))
        shape.setAttribute(attribute, value);
      template.append(shape);
    }
    iconTemplates.set(name, template);
  }
  const svg = template.cloneNode(true);
  svg.setAttribute('class', `icon icon-${name} ${extraClass}`.trim());
  return svg;
}

export function brandMark(size) {
  return el('span', { class: 'mark', style: { '--mark-size': `${size}px` } },
    el('img', { src: 'img/mark.svg', alt: '', width: size, height: size, draggable: 'false' }));
}

const characterPictures = { rocket: 'img/rocket.svg', whale: 'img/whale.svg', dino: 'img/dino.svg', star: 'img/star.svg' };

export function portrait(skinId) {
  const character = skinById(skinId).character;
  return el('div', { class: 'portrait', 'aria-hidden': 'true' },
    el('img', { src: character ? characterPictures[character] : 'img/portrait.svg', alt: '', draggable: 'false' }));
}

export function firstLetter(name) {
  const [first] = [...String(name ?? '')];
  return first ? first.toLocaleUpperCase() : '';
}

// A site's picture is a data address of up to 400 KB. The engine takes a long time to read one
// into a new element, so each picture's elements are kept from one render to the next and moved
// into the new screen; a render uses each kept element at most once.
const pictureElements = new Map();
let pictureRound = 0;

// Called before each render with the saved sites: pictures no longer saved are let go.
export function startPictureRound(sites) {
  pictureRound += 1;
  const saved = new Set(sites.map((site) => site.image).filter(Boolean));
  for (const image of pictureElements.keys())
    if (!saved.has(image))
      pictureElements.delete(image);
}

function pictureElement(image, className) {
  let kept = pictureElements.get(image);
  if (!kept)
    pictureElements.set(image, kept = []);
  let node = kept.find((candidate) => candidate.round !== pictureRound);
  if (!node) {
    node = el('img', { loading: 'lazy', decoding: 'async', alt: '', src: image });
    kept.push(node);
  }
  node.round = pictureRound;
  node.className = className;
  return node;
}

export function siteBadge(site, size = 'tile') {
  if (site.image)
    return pictureElement(site.image, `badge badge-picture badge-${size}`);
  return el('span', { class: `badge badge-${size}`, style: { 'background-color': tileColour(site.domain) }, 'aria-hidden': 'true' },
    firstLetter(site.name));
}

// The core's name for the built-in guide pages in the report and on the strip; people read the
// guide's name in their own language instead.
export const guideKey = 'Nestlane guide';

// A domain or web address as people read it: laid out left to right inside a right-to-left
// screen too, so that its dots and slashes stay where they belong.
export function domainText(host) {
  if (host === guideKey)
    return t('guideName');
  return el('bdi', { dir: 'ltr', text: host });
}

// What a tile or a row says under a site's name: its domain, and whether only one page opens.
export function domainLine(site) {
  return site.exact ? [domainText(site.domain), ` · ${t('tilePageOnly')}`] : [domainText(site.domain)];
}

// The interface's own confirmation, in place of the engine's dialog: the question and two buttons
// from the catalogue, modal over the screen. The focus starts on Cancel, the safe answer; Escape
// and Cancel answer no; the focus goes back where it was. Resolves true only for the confirming
// button. A screen drawn meanwhile answers no (see closeChoice).
let openChoice = null;

export function confirmChoice(question, confirmLabel) {
  closeChoice();
  const opener = document.activeElement;
  return new Promise((resolve) => {
    const cancel = el('button', { type: 'button', class: 'secondary' }, t('cancel'));
    const confirm = el('button', { type: 'button', class: 'primary' }, confirmLabel);
    const dialog = el('dialog', { class: 'choice card', role: 'alertdialog', 'aria-labelledby': 'choice-question' },
      el('p', { id: 'choice-question', text: question }),
      el('div', { class: 'button-row' }, cancel, confirm));
    const answer = (yes) => {
      if (openChoice !== answer)
        return;
      openChoice = null;
      if (dialog.open)
        dialog.close();
      dialog.remove();
      if (opener instanceof HTMLElement && opener.isConnected)
        opener.focus();
      resolve(yes);
    };
    cancel.addEventListener('click', () => answer(false));
    confirm.addEventListener('click', () => answer(true));
    dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      answer(false);
    });
    dialog.addEventListener('close', () => answer(false));
    openChoice = answer;
    document.body.append(dialog);
    dialog.showModal();
    cancel.focus();
  });
}

export function closeChoice() {
  openChoice?.(false);
}

// The footer under the welcome, first-PIN, home, manage and time-up screens.
export function brandFooter({ home = false, mobile = false, openLink, openGuide, share }) {
  const rows = [
    el('p', { class: 'promise' }, el('span', { class: 'dot', 'aria-hidden': 'true' }), t(mobile ? 'privacyPromiseDevice' : 'privacyPromise')),
    el('p', { text: t('fromMakers') }),
    // The arrow points the way the line reads.
    el('p', {}, t('protectPhone'), document.documentElement.dir === 'rtl' ? ' ← ' : ' → ',
      el('button', { type: 'button', class: 'link', onclick: () => openLink('tallowmere') }, t('protectPhoneLink'))),
  ];
  if (home) {
    rows.push(el('div', { class: 'footer-row' },
      el('button', { type: 'button', class: 'small quiet', onclick: openGuide }, icon('help'), t('guideButton')),
      el('button', { type: 'button', class: 'small quiet', onclick: share }, icon('share'), t('shareButton')),
      el('button', { type: 'button', class: 'small quiet square', title: 'Instagram', 'aria-label': 'Instagram', onclick: () => openLink('instagram') }, icon('instagram')),
      el('button', { type: 'button', class: 'small quiet square', title: 'YouTube', 'aria-label': 'YouTube', onclick: () => openLink('youtube') }, icon('youtube')),
      el('span', { class: 'note' }, icon('lock', 'tiny'), t('parentsOnly'))));
  }
  return el('footer', { class: 'brand-footer' }, rows);
}

export function errorLine(text = '') {
  return el('p', { class: 'error-line', role: 'alert', text });
}

export function statusLine(text = '') {
  return el('p', { class: 'status-line', role: 'status', text });
}
