// Writes the benchmark inputs of every history shape besides the shared traces themselves
// (one op per change). Deterministic: the same traces give the same files.
//   node bench/make_shapes.mjs --out DIR TRACE.json.gz...
// DIR/<trace>-batched.json.gz   the trace with every 1,000 consecutive transactions made one,
//                               so changes carry many ops (same trace format)
// DIR/pastes.json.gz            synthetic: pastes and deletions of 5,000-40,000 characters in
//                               one transaction each, between runs of typing
// DIR/<trace>-concurrent/       three actors editing the trace's transactions in turns on their
//                               own replicas and merging after each turn, written with the
//                               reference: save.bin (its save), changes.bin (every change chunk,
//                               concatenated, in the order the reference lists them) and
//                               text.txt (the final text)
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { gunzipSync, gzipSync } from "node:zlib";

const require = createRequire(new URL("../tests/interop/package.json", import.meta.url));
const A = require("@automerge/automerge");

const args = process.argv.slice(2);
const outAt = args.indexOf("--out");
if (outAt < 0 || outAt + 1 >= args.length) {
  process.stderr.write("usage: node make_shapes.mjs --out DIR TRACE.json.gz...\n");
  process.exit(1);
}
const out = args[outAt + 1];
const traces = args.filter((_, i) => i !== outAt && i !== outAt + 1);
mkdirSync(out, { recursive: true });

const readTrace = (file) => JSON.parse(gunzipSync(readFileSync(file)).toString("utf8"));
const writeTrace = (file, trace) => writeFileSync(file, gzipSync(JSON.stringify(trace)));
const nameOf = (file) => path.basename(file).split(".")[0];

// mulberry32, so the synthetic history is the same on every run.
function rng(seed) {
  let state = seed >>> 0;
  return (n) => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return Math.floor((((t ^ (t >>> 14)) >>> 0) / 4294967296) * n);
  };
}

// Applies a transaction's patches to a string (positions in code points; the traces used here
// are within the BMP, so UTF-16 units serve).
const applyPatches = (text, patches) => {
  for (const [pos, del, ins] of patches) text = text.slice(0, pos) + ins + text.slice(pos + del);
  return text;
};

function batched(trace, per) {
  const txns = [];
  for (let i = 0; i < trace.txns.length; i += per)
    txns.push({ patches: trace.txns.slice(i, i + per).flatMap((t) => t.patches) });
  return { startContent: trace.startContent, endContent: trace.endContent, txns };
}

function pastes() {
  const next = rng(7);
  const words = ["lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"];
  const prose = (n) => {
    let s = "";
    while (s.length < n) s += words[next(words.length)] + (next(12) ? " " : ".\n");
    return s.slice(0, n);
  };
  let text = "";
  const txns = [];
  for (let round = 0; round < 60; round++) {
    const patches = [];
    const kind = next(3);
    if (kind === 0 || text.length < 50000) {
      patches.push([next(text.length + 1), 0, prose(5000 + next(35000))]);
    } else if (kind === 1) {
      const len = 5000 + next(Math.min(35000, text.length - 5000));
      patches.push([next(text.length - len + 1), len, ""]);
    } else {
      const len = 5000 + next(20000);
      patches.push([next(text.length - len + 1), len, prose(5000 + next(20000))]);
    }
    text = applyPatches(text, patches);
    txns.push({ patches });
    // Typing between the large edits: one character per transaction.
    let at = next(text.length + 1);
    for (let i = 0; i < 200; i++, at++) {
      const typed = [[at, 0, "abcdefgh"[next(8)]]];
      text = applyPatches(text, typed);
      txns.push({ patches: typed });
    }
  }
  return { startContent: "", endContent: text, txns };
}

// Three replicas take the trace's transactions in turns of a few hundred, each on the text as
// it has it (positions past its end are clamped), so their edits are truly concurrent; after a
// turn a replica merges one other at random. The text at the end is not the trace's: text.txt
// holds the reference's.
function concurrent(trace, dir) {
  const next = rng(11);
  const root = A.getBackend(A.init()).fork("0000000000000000000000000000000a");
  const text = root.putObject("_root", "text", "");
  root.commit(null, 0);
  const replicas = [
    root,
    root.fork("0000000000000000000000000000000b"),
    root.fork("0000000000000000000000000000000c"),
  ];
  let current = 0;
  for (let i = 0; i < trace.txns.length; ) {
    const doc = replicas[current];
    const turn = 100 + next(400);
    for (const end = Math.min(trace.txns.length, i + turn); i < end; i++) {
      for (const [pos, del, ins] of trace.txns[i].patches) {
        const len = doc.length(text);
        const at = Math.min(pos, len);
        doc.splice(text, at, Math.min(del, len - at), ins);
      }
      doc.commit(null, 0);
    }
    const other = replicas[(current + 1 + next(2)) % 3];
    doc.merge(other);
    current = (current + 1) % 3;
  }
  const merged = replicas[0];
  merged.merge(replicas[1]);
  merged.merge(replicas[2]);
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, "save.bin"), merged.save());
  writeFileSync(path.join(dir, "changes.bin"), Buffer.concat(merged.getChanges([])));
  writeFileSync(path.join(dir, "text.txt"), merged.text(text));
}

for (const file of traces) {
  const trace = readTrace(file);
  writeTrace(path.join(out, `${nameOf(file)}-batched.json.gz`), batched(trace, 1000));
  concurrent(trace, path.join(out, `${nameOf(file)}-concurrent`));
}
writeTrace(path.join(out, "pastes.json.gz"), pastes());
