// The reference's side of automerge_history: the same figures, one JSON line.
//   node bench/reference_history.mjs DIR
//   node bench/reference_history.mjs --reverse N
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(new URL("../tests/interop/package.json", import.meta.url));
const A = require("@automerge/automerge");

const peakRssMb = () => +(process.resourceUsage().maxRSS / 1024).toFixed(1);
const timer = () => {
  const wall = performance.now();
  const cpu = process.cpuUsage();
  return () => {
    const used = process.cpuUsage(cpu);
    return { wall: +(performance.now() - wall).toFixed(1), cpu: +((used.user + used.system) / 1000).toFixed(1) };
  };
};

// Splits a concatenation of change chunks (magic, checksum, type, LEB128 length, contents).
function splitChunks(bytes) {
  const out = [];
  for (let pos = 0; pos < bytes.length; ) {
    let at = pos + 9;
    let length = 0;
    for (let scale = 1; ; scale *= 128) {
      const b = bytes[at++];
      length += (b & 0x7f) * scale;
      if (!(b & 0x80)) break;
    }
    out.push(bytes.subarray(pos, at + length));
    pos = at + length;
  }
  return out;
}

const textOf = (doc) => {
  const text = doc.get("_root", "text");
  return text ? doc.text(text) : "";
};

function history(dir) {
  const saveFile = new Uint8Array(readFileSync(path.join(dir, "save.bin")));
  const chunks = splitChunks(new Uint8Array(readFileSync(path.join(dir, "changes.bin"))));
  const expected = readFileSync(path.join(dir, "text.txt"), "utf8");

  let lap = timer();
  const loaded = A.getBackend(A.load(saveFile));
  const load = lap();
  if (textOf(loaded) !== expected) throw new Error("loaded text differs");
  lap = timer();
  A.load(saveFile, { unchecked: true });
  const loadUnchecked = lap();

  lap = timer();
  const applied = A.getBackend(A.init()).fork();
  applied.applyChanges(chunks);
  const apply = lap();
  if (textOf(applied) !== expected) throw new Error("text from change chunks differs");

  lap = timer();
  const saved = applied.save();
  const save = lap();
  return {
    impl: "reference",
    trace: path.basename(dir),
    changes: applied.getChangesMeta([]).length,
    save_ms: save.wall,
    save_cpu_ms: save.cpu,
    saved_bytes: saved.length,
    save_sha256: createHash("sha256").update(saved).digest("hex"),
    load_ms: load.wall,
    load_cpu_ms: load.cpu,
    load_unchecked_ms: loadUnchecked.wall,
    load_unchecked_cpu_ms: loadUnchecked.cpu,
    chunks: chunks.length,
    chunk_bytes: chunks.reduce((n, c) => n + c.length, 0),
    apply_ms: apply.wall,
    apply_cpu_ms: apply.cpu,
    peak_rss_mb: peakRssMb(),
  };
}

function reverse(n) {
  const doc = A.getBackend(A.init()).fork("0123456789abcdef0123456789abcdef");
  const text = doc.putObject("_root", "text", "");
  doc.commit(null, 0);
  for (let i = 1; i < n; i++) {
    doc.splice(text, i - 1, 0, "x");
    doc.commit(null, 0);
  }
  const chunks = doc.getChanges([]);
  const lap = timer();
  const applied = A.getBackend(A.init()).fork();
  for (let i = chunks.length - 1; i >= 0; i--) applied.applyChanges([chunks[i]]);
  const apply = lap();
  if (applied.getChangesMeta([]).length !== chunks.length) throw new Error("not every change applied");
  return {
    impl: "reference",
    trace: `reverse-${n}`,
    changes: chunks.length,
    chunks: chunks.length,
    apply_ms: apply.wall,
    apply_cpu_ms: apply.cpu,
    peak_rss_mb: peakRssMb(),
  };
}

const args = process.argv.slice(2);
const figures = args[0] === "--reverse" ? reverse(Number(args[1])) : history(args[0]);
process.stdout.write(JSON.stringify(figures) + "\n");
