#!/usr/bin/env node
// The reference side of the differential test: the same contract as the nestlane-url tool, served
// by whatwg-url, the URL Standard's reference implementation. Each input line is
// {"input": TEXT, "base": TEXT or null}; each output line holds the URL object's attributes in a
// fixed order, or {"failure": true} when the input or its base does not parse.
import { createRequire } from "node:module";
import { createInterface } from "node:readline";
import { components } from "./components.mjs";

const require = createRequire(import.meta.url);
const { URL } = require("./node_modules/whatwg-url");

// Parses one request the way the tool's contract describes it. A base that fails to parse fails
// the whole request, as the URL constructor does.
function describe(request) {
  if (request === null || typeof request !== "object" || typeof request.input !== "string") {
    return { failure: true };
  }
  const base = typeof request.base === "string" ? request.base : undefined;
  let url;
  try {
    url = new URL(request.input, base);
  } catch {
    return { failure: true };
  }
  const result = {};
  for (const name of components) result[name] = url[name];
  return result;
}

async function main() {
  const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
  const out = [];
  for await (const line of lines) {
    if (line.trim() === "") continue;
    let request = null;
    try {
      request = JSON.parse(line);
    } catch {
      request = null;
    }
    out.push(JSON.stringify(describe(request)));
    if (out.length >= 512) {
      process.stdout.write(out.join("\n") + "\n");
      out.length = 0;
    }
  }
  if (out.length) process.stdout.write(out.join("\n") + "\n");
}

await main();
