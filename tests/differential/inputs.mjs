// Builds the differential test's inputs: the seed corpus (corpus.json) and deterministic
// mutations of it. The mutations come from a fixed seed and a small PRNG of our own, so every run
// on every machine tests exactly the same inputs and a disagreement found once can be found again.
import { readFileSync } from "node:fs";

// Mulberry32: a tiny 32-bit generator, plenty for picking mutations and stable across Node
// versions (Math.random is neither seedable nor specified).
export function mulberry32(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The characters that steer the URL parser: delimiters, the two slashes, the percent sign, IPv6
// brackets, the white space it strips or keeps, digits and hex letters that make hosts into
// numbers, characters that IDNA maps, joins or refuses, and NUL. A few multi-character tokens
// (escapes, the punycode prefix, the hex prefix) reach states single characters rarely reach.
export const alphabet = [
  "/", "\\", ":", "@", ".", "%", "#", "?", "[", "]", "\t", "\n", "\r", " ",
  "0", "1", "2", "7", "8", "9", "a", "f", "A", "F", "x", "X", "g",
  "\u0000", "\u0001", "\u001f", "\u007f", "\u00a0", "\u3000", "\ufeff",
  "ü", "ß", "İ", "ς", "а", "о", "ｙ", "Ａ", "１", "ﬀ", "ⓚ",
  "\u3002", "\uff0e", "\uff61", "\u00ad", "\u200b", "\u200c", "\u200d", "\u2060",
  "\u0301", "\u094d", "\u05d0", "\u0627", "\u0661", "☃", "😀", "\ufffd",
  "%00", "%2e", "%2E", "%2f", "%2F", "%25", "%41", "%C3%BC", "%E3%80%82", "%zz", "%",
  "xn--", "0x", "::", "..", "//", "\\\\", "[::1]", "127.0.0.1", "@evil.example",
];

// Characters around which a change is most likely to move a component boundary.
const structural = new Set(["/", "\\", ":", "@", ".", "?", "#", "[", "]", "%"]);

function pick(random, list) {
  return list[Math.floor(random() * list.length)];
}

function randomPosition(random, chars, { inclusiveEnd }) {
  const limit = chars.length + (inclusiveEnd ? 1 : 0);
  if (limit === 0) return 0;
  if (random() < 0.5) {
    const anchors = [];
    for (let i = 0; i < chars.length; i++) if (structural.has(chars[i])) anchors.push(i);
    if (anchors.length > 0) {
      const anchor = pick(random, anchors) + (random() < 0.5 ? 0 : 1);
      return Math.min(anchor, limit - 1);
    }
  }
  return Math.floor(random() * limit);
}

function swapCase(text) {
  let out = "";
  for (const ch of text) {
    const upper = ch.toUpperCase();
    out += upper !== ch ? upper : ch.toLowerCase();
  }
  return out;
}

// One edit of a string, on code points so that no edit ever splits a surrogate pair (the tool
// reads UTF-8, which has no lone surrogates).
function mutateOnce(random, text, donors) {
  const chars = Array.from(text);
  const operation = Math.floor(random() * 7);
  switch (operation) {
    case 0:
    case 1: {
      const at = randomPosition(random, chars, { inclusiveEnd: true });
      chars.splice(at, 0, pick(random, alphabet));
      return chars.join("");
    }
    case 2: {
      if (chars.length === 0) return pick(random, alphabet);
      const at = randomPosition(random, chars, { inclusiveEnd: false });
      chars.splice(at, 1 + Math.floor(random() * 3));
      return chars.join("");
    }
    case 3: {
      if (chars.length === 0) return pick(random, alphabet);
      const at = randomPosition(random, chars, { inclusiveEnd: false });
      chars[at] = pick(random, alphabet);
      return chars.join("");
    }
    case 4: {
      const from = Math.floor(random() * (chars.length + 1));
      const to = from + Math.floor(random() * (chars.length - from + 1));
      return chars.slice(0, from).join("") + swapCase(chars.slice(from, to).join("")) + chars.slice(to).join("");
    }
    case 5: {
      // Splice: the head of this input and the tail of another one.
      const other = Array.from(pick(random, donors));
      const cut = Math.floor(random() * (chars.length + 1));
      const otherCut = Math.floor(random() * (other.length + 1));
      return chars.slice(0, cut).join("") + other.slice(otherCut).join("");
    }
    default: {
      // Repeat a short stretch in place, which makes "//", "..", "@@" and "::" runs.
      if (chars.length === 0) return pick(random, alphabet);
      const from = Math.floor(random() * chars.length);
      const length = 1 + Math.floor(random() * Math.min(4, chars.length - from));
      chars.splice(from, 0, ...chars.slice(from, from + length));
      return chars.join("");
    }
  }
}

// Reads corpus.json into a flat list of {input, base, theme}: every input of a group against
// every base of that group, each pair once, followed by the long seeds.
export function loadSeeds(corpusPath) {
  const corpus = JSON.parse(readFileSync(corpusPath, "utf8"));
  const seeds = [];
  const seen = new Set();
  for (const group of corpus.groups) {
    for (const base of group.bases) {
      for (const input of group.inputs) {
        const key = JSON.stringify([input, base]);
        if (seen.has(key)) continue;
        seen.add(key);
        seeds.push({ input, base, theme: group.theme });
      }
    }
  }
  for (const seed of longSeeds()) {
    const key = JSON.stringify([seed.input, seed.base]);
    if (!seen.has(key)) {
      seen.add(key);
      seeds.push(seed);
    }
  }
  return seeds;
}

// Seeds too long to write out in corpus.json: long numbers in IPv4 parts and ports, labels and
// domains past the DNS limits (which the URL Standard does not enforce, but ICU reports and a
// parser must ignore), and paths deep in dot segments. Built here so corpus.json stays readable.
function longSeeds() {
  const theme = "long inputs";
  const zeros = "0".repeat(60);
  const label63 = "a".repeat(63);
  const inputs = [
    `http://${zeros}127.1/`,
    `http://0x${zeros}7f.1/`,
    `http://0${zeros}177.1/`,
    `http://${"9".repeat(40)}.1/`,
    `http://1.2.3.${zeros}4/`,
    `http://[${"0:".repeat(7)}${zeros}1]/`,
    `http://[::${zeros}1]/`,
    `https://kids.example:${zeros}443/`,
    `https://kids.example:${zeros}8080/`,
    `https://${label63}.example/`,
    `https://${label63}a.example/`,
    `https://${label63}ü.example/`,
    `https://${"ü".repeat(70)}.example/`,
    `https://${`${label63}.`.repeat(4)}example/`,
    `https://${`${label63}.`.repeat(4)}ü/`,
    `https://${"a.".repeat(150)}ü/`,
    `https://xn--${"a".repeat(80)}.ü/`,
    // A label of more than 1000 code points that needs punycode: the Standard sets no limit
    // (VerifyDnsLength is off), while ICU's punycode encoder stops at 1000 code points.
    `https://${"a".repeat(999)}ü/`,
    `https://${"a".repeat(1000)}ü/`,
    `https://${"ü".repeat(1001)}.example/`,
    // Mapping can make a short label long: each U+3300 SQUARE APAATO becomes four katakana.
    `https://${"\u3300".repeat(250)}/`,
    `https://${"\u3300".repeat(251)}/`,
    `https://kids.example/${"a/".repeat(300)}${"../".repeat(305)}x`,
    `https://kids.example/${"%2e%2e/".repeat(50)}x`,
    `https://kids.example/${"./".repeat(200)}x`,
    `foo://host/${"../".repeat(100)}x`,
    `https://kids.example/?${"q=ü&".repeat(500)}`,
    `https://kids.example/#${"ü%".repeat(500)}`,
    `https://${"u".repeat(300)}:${"p".repeat(300)}@kids.example/`,
    `https://kids.example/${"\t".repeat(100)}x`,
    `${" ".repeat(100)}https://kids.example/${"\u0000".repeat(100)}`,
    `javascript:${"a".repeat(2000)}`,
    `data:text/plain,${"x ".repeat(1000)}?q`,
  ];
  return inputs.map((input) => ({ input, base: null, theme }));
}

// Derives `count` distinct mutants from the seeds. Each mutant applies one to three edits to a
// seed's input, or now and then to its base, and names the seed it came from.
export function mutate(seeds, { seed, count }) {
  const random = mulberry32(seed);
  const donors = seeds.map((s) => s.input);
  const seen = new Set(seeds.map((s) => JSON.stringify([s.input, s.base])));
  const mutants = [];
  let attempts = 0;
  while (mutants.length < count && attempts < count * 20) {
    attempts++;
    const origin = Math.floor(random() * seeds.length);
    const parent = seeds[origin];
    let { input, base } = parent;
    const edits = 1 + Math.floor(random() * 3);
    const onBase = base !== null && random() < 0.1;
    for (let i = 0; i < edits; i++) {
      if (onBase) base = mutateOnce(random, base, donors);
      else input = mutateOnce(random, input, donors);
    }
    const key = JSON.stringify([input, base]);
    if (seen.has(key)) continue;
    seen.add(key);
    mutants.push({ input, base, theme: `mutation of seed ${origin} (${parent.theme})` });
  }
  return mutants;
}
