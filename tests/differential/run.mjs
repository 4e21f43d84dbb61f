#!/usr/bin/env node
// The differential test of the URL parser: feeds the seed corpus and its deterministic mutations
// to the nestlane-url tool and to the reference implementation (oracle.mjs, over whatwg-url),
// compares the two answers component by component and prints every disagreement. The allow-list
// is only as strong as the parser, so any input on which we read an address differently from the
// URL Standard's reference is a failure, except where the host depends on Unicode data newer than
// the platform's ICU (see idna-gap.json).
//
//   node run.mjs --tool PATH [--mutations N] [--seed N] [--full] [--list]
//
// Each disagreement names its input's number (#N): `--list` prints the inputs as JSON lines, so
// line N+1 of its output replays that input. Values longer than a few hundred characters are
// shortened in the report unless --full is given.
//
// Exit status: 0 when every input agrees or is excused, 1 on any other disagreement, 2 on a usage
// or setup error, 77 when the reference implementation is not installed or Node.js is too old to
// run it (the test is skipped).
import { spawn } from "node:child_process";
import { existsSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { loadSeeds, mutate } from "./inputs.mjs";
import { components } from "./components.mjs";

const require = createRequire(import.meta.url);

const here = dirname(fileURLToPath(import.meta.url));
const skipStatus = 77;
// The fixed seed and count of the mutations. Change either only on purpose: every run tests the
// same inputs, so a disagreement reported once can be reproduced by anyone.
const defaultSeed = 0x4e657374;
const defaultMutations = 3600;
const runTimeoutMs = 60_000;
// After this many inputs that crash the tool, the rest are not tried any more.
const maxIsolatedCrashes = 20;

function usage(message) {
  process.stderr.write(`run.mjs: ${message}\nusage: node run.mjs --tool PATH [--mutations N] [--seed N] [--full] [--list]\n`);
  process.exit(2);
}

function parseArguments(argv) {
  const options = { tool: null, seed: defaultSeed, mutations: defaultMutations, list: false, full: false };
  for (let i = 0; i < argv.length; i++) {
    const argument = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${argument} needs a value`);
      return argv[++i];
    };
    if (argument === "--tool") options.tool = value();
    else if (argument === "--seed") options.seed = Number(value());
    else if (argument === "--mutations") options.mutations = Number(value());
    else if (argument === "--list") options.list = true;
    else if (argument === "--full") options.full = true;
    else usage(`unknown argument ${argument}`);
  }
  if (!Number.isInteger(options.seed) || !Number.isInteger(options.mutations) || options.mutations < 0) {
    usage("--seed and --mutations take whole numbers");
  }
  if (!options.list && options.tool === null) usage("--tool is required");
  return options;
}

// Runs one program over the given requests and returns the lines it printed, with how it ended.
function runProgram(command, args, requests) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { stdio: ["pipe", "pipe", "pipe"] });
    const out = [];
    const err = [];
    let settled = false;
    const timer = setTimeout(() => child.kill("SIGKILL"), runTimeoutMs);
    child.stdout.on("data", (chunk) => out.push(chunk));
    child.stderr.on("data", (chunk) => err.push(chunk));
    // A tool that dies early closes its input; the write error that follows is expected.
    child.stdin.on("error", () => {});
    child.on("error", (error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve({ lines: [], code: null, signal: null, error: error.message, stderr: "" });
    });
    child.on("close", (code, signal) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      const text = Buffer.concat(out).toString("utf8");
      const lines = text.split("\n");
      if (lines[lines.length - 1] === "") lines.pop();
      resolve({ lines, code, signal, error: null, stderr: Buffer.concat(err).toString("utf8") });
    });
    child.stdin.end(requests.map((r) => JSON.stringify({ input: r.input, base: r.base })).join("\n") + "\n");
  });
}

function describeEnd(run) {
  if (run.error) return `could not run: ${run.error}`;
  if (run.signal) return `killed by ${run.signal}`;
  return `exit status ${run.code}`;
}

// Runs the whole list through one program. When the program dies part-way, the answers it did
// print are kept and the rest is split in halves and run again, so each crash is pinned to its
// input in a few runs and every input after it is still compared.
async function answerAll(command, args, requests) {
  const answers = new Array(requests.length).fill(null);
  const problems = [];
  let crashes = 0;
  const solve = async (lo, hi) => {
    if (lo >= hi) return;
    if (crashes >= maxIsolatedCrashes) {
      for (let i = lo; i < hi; i++) answers[i] = { crash: "not tried: the tool crashed on too many inputs before this one" };
      return;
    }
    const run = await runProgram(command, args, requests.slice(lo, hi));
    if (run.error) throw new Error(`${command}: ${run.error}`);
    if (run.lines.length > hi - lo) {
      throw new Error(`${command} printed ${run.lines.length} lines for ${hi - lo} inputs`);
    }
    run.lines.forEach((line, i) => (answers[lo + i] = line));
    if (run.code === 0 && run.lines.length === hi - lo) return;
    const rest = lo + run.lines.length;
    if (hi - rest === 1) {
      crashes++;
      const last = run.stderr.trim().split("\n").pop();
      answers[rest] = { crash: `${describeEnd(run)}${last ? `: ${last}` : ""}` };
      return;
    }
    if (lo === 0 && hi === requests.length) {
      problems.push(`${command} stopped after ${run.lines.length} of ${requests.length} answers (${describeEnd(run)}); finding the inputs that stop it`);
    }
    const middle = rest + Math.ceil((hi - rest) / 2);
    await solve(rest, middle);
    await solve(middle, hi);
  };
  await solve(0, requests.length);
  return { answers, problems };
}

// Reads one answer line into an object, or says why it cannot be read.
function readAnswer(answer) {
  if (answer === null) return { unreadable: "no answer" };
  if (typeof answer === "object") return { unreadable: `crashed (${answer.crash})` };
  try {
    const value = JSON.parse(answer);
    if (value === null || typeof value !== "object" || Array.isArray(value)) return { unreadable: `not an object: ${answer}` };
    return { value };
  } catch {
    return { unreadable: `not JSON: ${answer}` };
  }
}

function isFailure(value) {
  return value.failure === true;
}

// Lists the components on which the two answers differ. A failure on one side only is one
// difference, "failure"; so is an answer that breaks the tool's contract (key set and order).
function differences(ours, reference) {
  if (isFailure(ours) || isFailure(reference)) {
    if (isFailure(ours) && isFailure(reference)) {
      return JSON.stringify(Object.keys(ours)) === '["failure"]'
        ? []
        : [{ component: "(keys)", ours: Object.keys(ours).join(","), reference: "failure" }];
    }
    return [
      {
        component: "failure",
        ours: isFailure(ours) ? "failure" : ours.href,
        reference: isFailure(reference) ? "failure" : reference.href,
      },
    ];
  }
  const found = [];
  for (const name of components) {
    if (ours[name] !== reference[name]) found.push({ component: name, ours: ours[name], reference: reference[name] });
  }
  if (found.length === 0 && JSON.stringify(Object.keys(ours)) !== JSON.stringify(components)) {
    found.push({ component: "(keys)", ours: Object.keys(ours).join(","), reference: components.join(",") });
  }
  return found;
}

// The code points on which Debian 12's ICU and the reference's tr46 disagree (idna-gap.json).
function loadGap(gapPath, tr46Version) {
  const gap = JSON.parse(readFileSync(gapPath, "utf8"));
  if (gap.tr46 !== tr46Version) {
    throw new Error(
      `idna-gap.json was made for tr46 ${gap.tr46} but tr46 ${tr46Version} is installed; ` +
        "regenerate it as tests/differential/README.md says, so the excused code points match the reference's Unicode data",
    );
  }
  const ranges = gap.ranges.map((text) => {
    const [first, last = first] = text.split("-");
    return [parseInt(first, 16), parseInt(last, 16)];
  });
  return { ranges, reason: gap.reason };
}

function inRanges(ranges, cp) {
  let lo = 0;
  let hi = ranges.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (cp < ranges[mid][0]) hi = mid - 1;
    else if (cp > ranges[mid][1]) lo = mid + 1;
    else return true;
  }
  return false;
}

// The text as the host parser sees it after percent-decoding, so that an escaped character is
// judged like the character itself.
function percentDecoded(text) {
  const bytes = new TextEncoder().encode(text);
  const out = [];
  const hex = (b) => (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x46) || (b >= 0x61 && b <= 0x66);
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 0x25 && i + 2 < bytes.length && hex(bytes[i + 1]) && hex(bytes[i + 2])) {
      out.push(parseInt(String.fromCharCode(bytes[i + 1], bytes[i + 2]), 16));
      i += 2;
    } else {
      out.push(bytes[i]);
    }
  }
  return new TextDecoder("utf-8").decode(new Uint8Array(out));
}

// The punycode package that comes with tr46, loaded once the reference is known to be installed.
let punycode = null;

// The labels of the form xn--..., decoded, so that a punycode label is judged by the characters
// it stands for: the host parser decodes and validates them, so their Unicode data matters too.
// The text is first brought to NFKC and lower case, as UTS #46 mapping would, so that
// "XN--" or a full-width digit inside a label does not hide it.
function punycodeDecoded(text) {
  const labels = text.normalize("NFKC").toLowerCase().match(/xn--[^.\u3002\uff0e\uff61/\\:@?#[\]\s%]*/gu) ?? [];
  let out = "";
  for (const label of labels) {
    try {
      out += punycode.decode(label.slice(4));
    } catch {
      // Not valid punycode: both parsers refuse it for that reason alone.
    }
  }
  return out;
}

function gapCodePoints(ranges, request) {
  const found = new Set();
  for (const text of [request.input, request.base]) {
    if (typeof text !== "string") continue;
    const decoded = percentDecoded(text);
    for (const variant of [text, decoded, punycodeDecoded(decoded)]) {
      for (const ch of variant) {
        const cp = ch.codePointAt(0);
        if (cp >= 0x80 && inRanges(ranges, cp)) found.add(cp);
      }
    }
  }
  return [...found].sort((a, b) => a - b);
}

// Unicode data reaches a URL only through the domain-to-ASCII step of host parsing, so a
// difference is excused only when both of these hold:
//  1. the input or its base, as written, percent-decoded or with its xn-- labels decoded, holds a
//     code point from idna-gap.json;
//  2. the difference is one a domain decides: either both sides parse and differ only in href,
//     host, hostname or origin of a URL with a special scheme, or only in the origin of a blob:
//     URL (the origin of the URL inside it); or one side fails where the other parses with a
//     special or blob: scheme, or with a base (a base whose host one side refuses fails the
//     whole request). Other schemes have opaque hosts, which see no Unicode data.
// Nothing else is excused.
const specialSchemes = new Set(["ftp:", "file:", "http:", "https:", "ws:", "wss:"]);

function excusable(found, mine, theirs, request) {
  const failed = found.find((d) => d.component === "failure");
  if (failed) {
    const parsed = isFailure(mine) ? theirs : mine;
    return request.base !== null || specialSchemes.has(parsed.protocol) || parsed.protocol === "blob:";
  }
  const allowed = specialSchemes.has(theirs.protocol)
    ? new Set(["href", "host", "hostname", "origin"])
    : theirs.protocol === "blob:"
      ? new Set(["origin"])
      : new Set();
  return found.every((d) => allowed.has(d.component));
}

// A value as the report shows it: JSON-quoted, so control characters are visible, and shortened
// in the middle when long, so that a long input does not bury the rest of the report.
function shown(value, full) {
  const text = JSON.stringify(value);
  if (full || text === undefined) return text;
  const characters = Array.from(text);
  if (characters.length <= 300) return text;
  return `${characters.slice(0, 150).join("")}…(${Array.from(String(value)).length} characters)…${characters.slice(-100).join("")}`;
}

function codePointName(cp) {
  return `U+${cp.toString(16).toUpperCase().padStart(4, "0")}`;
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const seeds = loadSeeds(join(here, "corpus.json"));
  const mutants = mutate(seeds, { seed: options.seed, count: options.mutations });
  const requests = [...seeds, ...mutants];

  if (options.list) {
    for (const r of requests) process.stdout.write(JSON.stringify({ input: r.input, base: r.base }) + "\n");
    return 0;
  }

  const referencePackage = join(here, "node_modules", "whatwg-url", "package.json");
  if (!existsSync(referencePackage)) {
    process.stdout.write(
      "differential.url: skipped: the reference implementation (whatwg-url) is not installed in tests/differential/node_modules; run scripts/install-deps\n",
    );
    return skipStatus;
  }
  // The reference's Web IDL layer converts strings with String.prototype.toWellFormed (Node.js 20
  // and newer); on an older Node.js every answer would be a failure, so the test cannot run.
  if (typeof String.prototype.toWellFormed !== "function") {
    process.stdout.write(
      `differential.url: skipped: Node.js ${process.version} is too old for the reference implementation (it needs Node.js 20 or newer)\n`,
    );
    return skipStatus;
  }
  if (!existsSync(options.tool) || !statSync(options.tool).isFile()) {
    process.stderr.write(`differential.url: the tool ${options.tool} does not exist\n`);
    return 2;
  }
  const whatwgVersion = JSON.parse(readFileSync(referencePackage, "utf8")).version;
  const tr46Package = JSON.parse(readFileSync(join(here, "node_modules", "tr46", "package.json"), "utf8"));
  const gap = loadGap(join(here, "idna-gap.json"), tr46Package.version);
  punycode = require("./node_modules/punycode/punycode.js");

  process.stdout.write(
    `differential.url: ${requests.length} inputs (${seeds.length} seeds, ${mutants.length} mutations, seed ${options.seed}); ` +
      `reference whatwg-url ${whatwgVersion} with tr46 ${tr46Package.version} (Unicode ${tr46Package.unicodeVersion})\n`,
  );

  const [ours, reference] = await Promise.all([
    answerAll(options.tool, [], requests),
    answerAll(process.execPath, [join(here, "oracle.mjs")], requests),
  ]);
  for (const problem of [...ours.problems, ...reference.problems]) process.stdout.write(`problem: ${problem}\n`);

  let agree = 0;
  let disagree = 0;
  let excused = 0;
  let referenceBroken = 0;
  const report = [];
  requests.forEach((request, i) => {
    const theirs = readAnswer(reference.answers[i]);
    if (theirs.unreadable) {
      referenceBroken++;
      report.push(`REFERENCE ERROR #${i} [${request.theme}] input ${shown(request.input, options.full)} base ${shown(request.base, options.full)}: ${theirs.unreadable}`);
      return;
    }
    const mine = readAnswer(ours.answers[i]);
    const found = mine.unreadable
      ? [{ component: "(answer)", ours: mine.unreadable, reference: isFailure(theirs.value) ? "failure" : theirs.value.href }]
      : differences(mine.value, theirs.value);
    if (found.length === 0) {
      agree++;
      return;
    }
    const gapPoints = mine.unreadable ? [] : gapCodePoints(gap.ranges, request);
    const isExcused = gapPoints.length > 0 && excusable(found, mine.value, theirs.value, request);
    if (isExcused) excused++;
    else disagree++;
    const label = isExcused
      ? `excused (host holds ${gapPoints.map(codePointName).join(" ")}, Unicode data newer than the platform's ICU)`
      : "DISAGREE";
    const lines = [`${label} #${i} [${request.theme}] input ${shown(request.input, options.full)} base ${shown(request.base, options.full)}`];
    for (const d of found) lines.push(`    ${d.component}: ours ${shown(d.ours, options.full)} reference ${shown(d.reference, options.full)}`);
    report.push(lines.join("\n"));
  });

  for (const entry of report) process.stdout.write(entry + "\n");
  process.stdout.write(
    `differential.url: ${requests.length} inputs: ${agree} agree, ${disagree} disagree, ${excused} excused ` +
      `(Unicode data newer than the platform's ICU)${referenceBroken ? `, ${referenceBroken} reference errors` : ""}\n`,
  );
  return disagree > 0 || referenceBroken > 0 ? 1 : 0;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    process.stderr.write(`differential.url: ${error.message}\n`);
    process.exit(2);
  },
);
