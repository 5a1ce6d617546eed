// Writes the fuzzers' seed corpus and the base document of the change-chunk fuzzer, made by the
// reference library (npm, installed in tests/interop) so the seeds are real-world bytes.
//   node fuzz/make_seeds.mjs        (rewrites fuzz/seeds/ and fuzz/base.bin)
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { compressChange } from "../tests/interop/chunks.mjs";
import { randomChange } from "../tests/interop/history.mjs";
import { makeRng } from "../tests/interop/rng.mjs";

const require = createRequire(new URL("../tests/interop/package.json", import.meta.url));
const A = require("@automerge/automerge");

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const empty = () => A.getBackend(A.init());
const cat = (parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));

function write(dir, name, bytes) {
  writeFileSync(here(`seeds/${dir}/${name}.bin`), bytes);
}

// Two replicas editing concurrently and merging; returns the merged replica.
function history(rng, rounds, actorA, actorB) {
  const a = empty().fork(actorA);
  randomChange(rng, a, 4);
  const b = a.fork(actorB);
  for (let i = 0; i < rounds; i++) {
    randomChange(rng, a, 5);
    randomChange(rng, b, 5);
    if (rng.chance(0.5)) a.merge(b);
  }
  a.merge(b);
  return a;
}

for (const dir of ["load", "apply_changes"]) {
  rmSync(here(`seeds/${dir}`), { recursive: true, force: true });
  mkdirSync(here(`seeds/${dir}`), { recursive: true });
}

// Seeds for load: saves, incremental saves, chunk sequences, compressed chunks.
write("load", "empty_save", empty().save());
for (let seed = 1; seed <= 8; seed++) {
  const rng = makeRng(seed);
  const doc = history(rng, 2 + seed, "aa" + String(seed).padStart(2, "0"), "bbbb" + String(seed).padStart(2, "0"));
  write("load", `save_${seed}`, doc.save());
  const chunks = doc.getChanges([]);
  write("load", `chunks_${seed}`, cat(chunks));
  write("load", `compressed_${seed}`, compressChange(chunks[chunks.length - 1]));
  const early = doc.fork("cc");
  const incremental = [early.save()];
  randomChange(rng, early, 5);
  incremental.push(early.saveIncremental());
  write("load", `incremental_${seed}`, cat(incremental));
}
{
  // Long text, so columns are compressed and runs are long.
  const doc = empty().fork("0123456789abcdef0123456789abcdef");
  const text = doc.putObject("_root", "text", "");
  for (let i = 0; i < 400; i++) {
    doc.splice(text, i % 7 === 0 ? 0 : doc.length(text), 0, String.fromCharCode(97 + (i % 26)));
    if (i % 50 === 0) doc.commit(`c${i}`, 1700000000 + i);
  }
  doc.mark(text, { start: 3, end: 30, expand: "after" }, "bold", true);
  doc.commit();
  write("load", "long_text", doc.save());
}

// Base document of the change-chunk fuzzer, and chunks that extend it.
const base = history(makeRng(99), 4, "ba5e", "ba5f");
writeFileSync(here("base.bin"), base.save());
const heads = base.getHeads();
for (let seed = 1; seed <= 6; seed++) {
  const rng = makeRng(1000 + seed);
  const doc = A.getBackend(A.load(base.save())).fork("f0" + String(seed).padStart(2, "0"));
  const other = doc.fork("e0" + String(seed).padStart(2, "0"));
  for (let i = 0; i < seed; i++) {
    randomChange(rng, doc, 5);
    randomChange(rng, other, 3);
  }
  doc.merge(other);
  const chunks = doc.getChanges(heads);
  write("apply_changes", `one_${seed}`, chunks[0]);
  write("apply_changes", `all_${seed}`, cat(chunks));
  write("apply_changes", `reversed_${seed}`, cat(chunks.slice().reverse()));
  write("apply_changes", `compressed_${seed}`, cat(chunks.map((c, i) => (i % 2 ? compressChange(c) : c))));
}
