// Reads the --json lines of automerge_trace, automerge_history and their reference sides from
// standard input and prints one table of all shapes (CPU times: the steadier figure on a shared
// machine), then one detailed comparison table per shape. An input run several times by a side
// counts with its best figures (times and memory alike: noise only ever adds), and the detailed
// tables show the median run's ratio beside the best runs' one.
import { readFileSync } from "node:fs";

const lines = readFileSync(0, "utf8")
  .split("\n")
  .filter((line) => line.trim())
  .map((line) => JSON.parse(line));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
// One row per side and input: the smallest of each figure over its runs, their medians apart.
const runsOf = new Map();
for (const line of lines) {
  const key = `${line.impl}\u0000${line.trace}`;
  if (!runsOf.has(key)) runsOf.set(key, []);
  runsOf.get(key).push(line);
}
const rows = [...runsOf.values()].map((runs) => {
  const row = { ...runs[0], rounds: runs.length, medians: {} };
  for (const [key, value] of Object.entries(runs[0])) {
    if (typeof value !== "number") continue;
    const values = runs.map((r) => r[key]).filter((v) => typeof v === "number");
    row[key] = Math.min(...values);
    row.medians[key] = median(values);
  }
  return row;
});
const roundsRun = Math.max(...rows.map((r) => r.rounds));

// Wall times, then CPU times (steadier on a machine shared with other work).
const figures = [
  ["replay, one change per txn (ms)", "replay_ms", "x faster", "≥ 20x faster"],
  ["save (ms)", "save_ms", "x faster", "≥ 1x"],
  ["saved size (bytes)", "saved_bytes", "size", "within 2%"],
  ["load (ms)", "load_ms", "x faster", "≥ 10x, < 100 ms"],
  ["apply all change chunks (ms)", "apply_ms", "x faster", "≥ 15x faster"],
  ["load vs reference unchecked (ms)", "load_ms", "x faster", "", "load_unchecked_ms"],
  ["replay, CPU (ms)", "replay_cpu_ms", "x faster", ""],
  ["save, CPU (ms)", "save_cpu_ms", "x faster", ""],
  ["load, CPU (ms)", "load_cpu_ms", "x faster", ""],
  ["load vs reference unchecked, CPU (ms)", "load_cpu_ms", "x faster", "", "load_unchecked_cpu_ms"],
  ["apply all change chunks, CPU (ms)", "apply_cpu_ms", "x faster", ""],
  ["peak RSS after replay (MB)", "replay_peak_rss_mb", "x less", "< 1/4"],
  ["peak RSS, whole run (MB)", "peak_rss_mb", "x less", ""],
  ["memory per character (bytes)", "bytes_per_char", "x less", "tens of bytes"],
  ["per-key map reads, CPU (ms)", "read_cpu_ms", "x faster", ""],
];

const pad = (s, n) => String(s).padEnd(n);
const padLeft = (s, n) => String(s).padStart(n);

// The summary: one row per shape, ours against the reference, CPU milliseconds.
const summary = [
  ["replay", "replay_cpu_ms", "≥20x"],
  ["load", "load_cpu_ms", "≥10x"],
  ["apply", "apply_cpu_ms", "≥15x"],
  ["save", "save_cpu_ms", "≥1x"],
];
const cell = (a, b) => {
  if (a === undefined || b === undefined) return a === undefined ? "-" : `${a}`;
  return `${a} ${(b / Math.max(a, 0.1)).toFixed(1)}x`;
};
console.log(
  `All shapes, CPU ms of ours and how many times faster than the reference (wall times below)` +
    (roundsRun > 1 ? `; best of ${roundsRun} runs of each side` : ""),
);
const head = ["shape", "changes", ...summary.map(([l, , t]) => `${l} (${t})`), "size vs ref (±2%)", "peak MB (≤1/4)"];
const widths = [30, 9, 18, 18, 18, 14, 18, 16];
console.log(head.map((h, i) => (i < 1 ? pad(h, widths[i]) : padLeft(h, widths[i]))).join(""));
for (const trace of [...new Set(rows.map((r) => r.trace))]) {
  const ours = rows.find((r) => r.trace === trace && r.impl === "ours") ?? {};
  const ref = rows.find((r) => r.trace === trace && r.impl === "reference") ?? {};
  const size =
    ours.saved_bytes !== undefined && ref.saved_bytes !== undefined
      ? `${(((ours.saved_bytes - ref.saved_bytes) / ref.saved_bytes) * 100).toFixed(2)}%`
      : "-";
  const peak =
    ours.peak_rss_mb !== undefined && ref.peak_rss_mb !== undefined
      ? `${ours.peak_rss_mb} 1/${(ref.peak_rss_mb / ours.peak_rss_mb).toFixed(1)}`
      : `${ours.peak_rss_mb ?? "-"}`;
  const cells = [trace, ours.changes ?? ref.changes, ...summary.map(([, k]) => cell(ours[k], ref[k])), size, peak];
  console.log(cells.map((c, i) => (i < 1 ? pad(c, widths[i]) : padLeft(c, widths[i]))).join(""));
}

for (const trace of [...new Set(rows.map((r) => r.trace))]) {
  const ours = rows.find((r) => r.trace === trace && r.impl === "ours");
  const ref = rows.find((r) => r.trace === trace && r.impl === "reference");
  console.log(`\n${trace}: ${ours?.changes ?? ref?.changes} changes, ${ours?.chunks ?? ref?.chunks} change chunks`);
  const withMedians = (ours?.rounds ?? 1) > 1 || (ref?.rounds ?? 1) > 1;
  console.log(
    `${pad("", 40)}${padLeft("ours", 12)}${padLeft("reference", 12)}${padLeft("ratio", 16)}` +
      (withMedians ? padLeft("of medians", 16) : "") +
      "   target",
  );
  // A row may read the reference's figure from another key than ours.
  for (const [label, key, kind, target, refKey = key] of figures) {
    const a = ours?.[key];
    const b = ref?.[refKey];
    const ratioOf = (x, y) => {
      if (x === undefined || y === undefined) return "";
      if (kind === "size") return `${(((x - y) / y) * 100).toFixed(2)}%`;
      return x > 0 ? `${(y / x).toFixed(1)} ${kind}` : "-";
    };
    const ratio = ratioOf(a, b);
    const medianRatio = withMedians ? padLeft(ratioOf(ours?.medians[key], ref?.medians[refKey]), 16) : "";
    console.log(
      `${pad(label, 40)}${padLeft(a ?? "-", 12)}${padLeft(b ?? "-", 12)}${padLeft(ratio, 16)}${medianRatio}   ${target}`,
    );
  }
  if (ours?.save_sha256 && ref?.save_sha256) console.log(`same saved bytes as the reference: ${ours.save_sha256 === ref.save_sha256 ? "yes" : "no"}`);
}
