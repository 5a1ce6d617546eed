// Replays an editing trace with the reference library (npm, pinned in tests/interop), one
// change per transaction, then times save, load, and applying every change chunk to an empty
// document; prints each figure, the saved size and the peak resident memory.
//   node bench/reference_trace.mjs [--json] TRACE.json.gz
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { gunzipSync } from "node:zlib";

// One pinned copy of the reference, installed by `npm ci` in tests/interop.
const require = createRequire(new URL("../tests/interop/package.json", import.meta.url));
const A = require("@automerge/automerge");

// Both benchmark sides use this actor so their saves can be compared byte for byte.
const ACTOR = "0123456789abcdef0123456789abcdef";

const args = process.argv.slice(2);
const json = args.includes("--json");
const file = args.find((a) => !a.startsWith("--"));
if (!file) {
  process.stderr.write("usage: node reference_trace.mjs [--json] TRACE.json.gz\n");
  process.exit(1);
}
const trace = JSON.parse(gunzipSync(readFileSync(file)).toString("utf8"));

// The reference indexes text in UTF-16 units, the traces in code points.
const hasAstral = (s) => /[\u{10000}-\u{10FFFF}]/u.test(s);
if (trace.txns.some((t) => t.patches.some((p) => hasAstral(p[2]))) || hasAstral(trace.startContent))
  throw new Error("trace holds characters outside the BMP; positions would need converting");

const peakRssMb = () => process.resourceUsage().maxRSS / 1024; // maxRSS is in KiB
// Wall time and this process's CPU time (all threads) of one step: on a shared machine the CPU
// time is the steadier figure.
const timer = () => {
  const wall = performance.now();
  const cpu = process.cpuUsage();
  return () => {
    const used = process.cpuUsage(cpu);
    return { wall: performance.now() - wall, cpu: (used.user + used.system) / 1000 };
  };
};

let lap = timer();
const doc = A.getBackend(A.init()).fork(ACTOR);
const text = doc.putObject("_root", "text", "");
if (trace.startContent) doc.splice(text, 0, 0, trace.startContent);
// Time 0 on both sides, so the two saves can be compared byte for byte.
doc.commit(null, 0);
for (const txn of trace.txns) {
  for (const [pos, del, ins] of txn.patches) doc.splice(text, pos, del, ins);
  doc.commit(null, 0);
}
const replay = lap();
const replayPeakMb = peakRssMb();
if (doc.text(text) !== trace.endContent) throw new Error("replayed text differs from the trace's end content");

lap = timer();
const saved = doc.save();
const save = lap();

lap = timer();
const loaded = A.load(saved);
const load = lap();
if (A.getBackend(loaded).text(text) !== trace.endContent) throw new Error("loaded text differs");

// The reference can also skip verifying the document on load; its fastest load is the
// fairer bound for ours, which always verifies.
lap = timer();
A.load(saved, { unchecked: true });
const loadUnchecked = lap();

const chunks = doc.getChanges([]);
const chunkBytes = chunks.reduce((n, c) => n + c.length, 0);
lap = timer();
const applied = A.getBackend(A.init()).fork();
applied.applyChanges(chunks);
const apply = lap();
if (applied.text(text) !== trace.endContent) throw new Error("text from change chunks differs");

const figures = {
  impl: "reference",
  trace: path.basename(file).split(".")[0],
  changes: doc.getChangesMeta([]).length,
  replay_ms: +replay.wall.toFixed(1),
  replay_cpu_ms: +replay.cpu.toFixed(1),
  save_ms: +save.wall.toFixed(1),
  save_cpu_ms: +save.cpu.toFixed(1),
  saved_bytes: saved.length,
  save_sha256: createHash("sha256").update(saved).digest("hex"),
  load_ms: +load.wall.toFixed(1),
  load_cpu_ms: +load.cpu.toFixed(1),
  load_unchecked_ms: +loadUnchecked.wall.toFixed(1),
  load_unchecked_cpu_ms: +loadUnchecked.cpu.toFixed(1),
  chunks: chunks.length,
  chunk_bytes: chunkBytes,
  apply_ms: +apply.wall.toFixed(1),
  apply_cpu_ms: +apply.cpu.toFixed(1),
  replay_peak_rss_mb: +replayPeakMb.toFixed(1),
  peak_rss_mb: +peakRssMb().toFixed(1),
};
if (json) {
  process.stdout.write(JSON.stringify(figures) + "\n");
} else {
  const f = figures;
  process.stdout.write(
    `${f.trace} (reference; wall / cpu)\n` +
      `  replay, one change per transaction: ${f.replay_ms} / ${f.replay_cpu_ms} ms (${f.changes} changes)\n` +
      `  save: ${f.save_ms} / ${f.save_cpu_ms} ms, ${f.saved_bytes} bytes (sha256 ${f.save_sha256})\n` +
      `  load: ${f.load_ms} / ${f.load_cpu_ms} ms (unchecked: ${f.load_unchecked_ms} / ${f.load_unchecked_cpu_ms} ms)\n` +
      `  apply ${f.chunks} change chunks (${f.chunk_bytes} bytes) to an empty document: ${f.apply_ms} / ${f.apply_cpu_ms} ms\n` +
      `  peak resident memory: ${f.replay_peak_rss_mb} MB after replay, ${f.peak_rss_mb} MB overall\n`,
  );
}
