// Reads the --json lines of automerge_trace and reference_trace.mjs from standard input and
// prints one comparison table per trace.
import { readFileSync } from "node:fs";

const rows = readFileSync(0, "utf8")
  .split("\n")
  .filter((line) => line.trim())
  .map((line) => JSON.parse(line));

// Wall times, then CPU times (steadier on a machine shared with other work).
const figures = [
  ["replay, one change per txn (ms)", "replay_ms", "x faster", "≥ 20x faster"],
  ["save (ms)", "save_ms", "x faster", "≥ 1x"],
  ["saved size (bytes)", "saved_bytes", "size", "within 2%"],
  ["load (ms)", "load_ms", "x faster", "≥ 10x, < 150 ms"],
  ["apply all change chunks (ms)", "apply_ms", "x faster", "≥ 10x faster"],
  ["load vs reference unchecked (ms)", "load_ms", "x faster", "", "load_unchecked_ms"],
  ["replay, CPU (ms)", "replay_cpu_ms", "x faster", ""],
  ["save, CPU (ms)", "save_cpu_ms", "x faster", ""],
  ["load, CPU (ms)", "load_cpu_ms", "x faster", ""],
  ["load vs reference unchecked, CPU (ms)", "load_cpu_ms", "x faster", "", "load_unchecked_cpu_ms"],
  ["apply all change chunks, CPU (ms)", "apply_cpu_ms", "x faster", ""],
  ["peak RSS after replay (MB)", "replay_peak_rss_mb", "x less", "< 1/4"],
  ["peak RSS, whole run (MB)", "peak_rss_mb", "x less", ""],
];

const pad = (s, n) => String(s).padEnd(n);
const padLeft = (s, n) => String(s).padStart(n);

for (const trace of [...new Set(rows.map((r) => r.trace))]) {
  const ours = rows.find((r) => r.trace === trace && r.impl === "ours");
  const ref = rows.find((r) => r.trace === trace && r.impl === "reference");
  console.log(`\n${trace}: ${ours?.changes ?? ref?.changes} changes, ${ours?.chunks ?? ref?.chunks} change chunks`);
  console.log(`${pad("", 40)}${padLeft("ours", 12)}${padLeft("reference", 12)}${padLeft("ratio", 16)}   target`);
  // A row may read the reference's figure from another key than ours.
  for (const [label, key, kind, target, refKey = key] of figures) {
    const a = ours?.[key];
    const b = ref?.[refKey];
    let ratio = "";
    if (a !== undefined && b !== undefined) {
      if (kind === "size") ratio = `${(((a - b) / b) * 100).toFixed(2)}%`;
      else ratio = a > 0 ? `${(b / a).toFixed(1)} ${kind}` : "-";
    }
    console.log(`${pad(label, 40)}${padLeft(a ?? "-", 12)}${padLeft(b ?? "-", 12)}${padLeft(ratio, 16)}   ${target}`);
  }
  if (ours && ref) console.log(`same saved bytes as the reference: ${ours.save_sha256 === ref.save_sha256 ? "yes" : "no"}`);
}
