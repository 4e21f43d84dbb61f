// Reads icu-uts46-dump's lines on standard input, runs the same strings through the tr46 package
// that the reference implementation uses, with the URL Standard's domain-to-ASCII options, and
// writes ../idna-gap.json: the code points on which the two disagree. Debian 12's ICU 72 carries
// Unicode 15 data while tr46 carries newer data, so these are the code points whose host parsing
// depends on the Unicode version, the only reason the differential test accepts for a disagreement.
import { createRequire } from "node:module";
import { createInterface } from "node:readline";

const require = createRequire(import.meta.url);
const tr46 = require("../node_modules/tr46");
const tr46Package = require("../node_modules/tr46/package.json");

function tr46ToASCII(text) {
  return tr46.toASCII(text, {
    checkHyphens: false,
    checkBidi: true,
    checkJoiners: true,
    useSTD3ASCIIRules: false,
    transitionalProcessing: false,
    verifyDNSLength: false,
    ignoreInvalidPunycode: false,
  });
}

// The same escaping as the dump program, so both results compare as plain strings.
function escapeResult(text) {
  let out = "";
  for (const ch of text) {
    const unit = ch.codePointAt(0);
    out += unit > 0x20 && unit < 0x7f && ch !== "\\" ? ch : `\\u${unit.toString(16).toUpperCase().padStart(4, "0")}`;
  }
  return out;
}

let icuVersion = "";
const differing = new Set();
const examples = [];
const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  if (line.startsWith("#")) {
    icuVersion = line.slice(2);
    continue;
  }
  const [hex, variant, ...rest] = line.split(" ");
  const icu = rest.join(" ");
  const cp = parseInt(hex, 16);
  const text = (variant === "b" ? "a" : "") + String.fromCodePoint(cp);
  const result = tr46ToASCII(text);
  const ours = result === null ? "!" : escapeResult(result);
  if (ours !== icu) {
    if (!differing.has(cp) && examples.length < 40) examples.push(`U+${hex} (${variant}): ICU ${icu} tr46 ${ours}`);
    differing.add(cp);
  }
}

const sorted = [...differing].sort((a, b) => a - b);
const ranges = [];
for (const cp of sorted) {
  const last = ranges[ranges.length - 1];
  if (last && last[1] === cp - 1) last[1] = cp;
  else ranges.push([cp, cp]);
}
const hex = (cp) => cp.toString(16).toUpperCase().padStart(4, "0");
process.stdout.write(
  JSON.stringify(
    {
      reason:
        "Code points whose UTS #46 processing under the URL Standard's options differs between Debian 12's ICU " +
        `(${icuVersion}) and the reference implementation's tr46 ${tr46Package.version} (Unicode ${tr46Package.unicodeVersion}). ` +
        "A host holding one of them parses by the Unicode data its parser carries, so a disagreement on it is the platform's data, not the parser.",
      generated_by: "idna-gap/icu-uts46-dump.cpp piped into idna-gap/build-gap.mjs",
      icu: icuVersion,
      tr46: tr46Package.version,
      tr46_unicode: tr46Package.unicodeVersion,
      code_points: sorted.length,
      ranges: ranges.map(([a, b]) => (a === b ? hex(a) : `${hex(a)}-${hex(b)}`)),
    },
    null,
    1,
  ) + "\n",
);
process.stderr.write(`${sorted.length} code points in ${ranges.length} ranges\n${examples.join("\n")}\n`);
