// Writes a corpus of random reference histories for the interop tests.
//   node gen.mjs --out DIR [--seed N] [--cases K]
// Each case DIR/case-NNN holds:
//   save.bin          the reference's save of the merged document
//   incremental.bin   one replica's history as a save followed by its incremental saves
//   changes/NNNN.bin  every change chunk of the merged document, causal order; some are
//                     compressed change chunks
//   save.json, incremental.json, changes.json   canonical JSON the reference reports for
//                     those bytes (changes.json: all chunks applied to an empty document)
//   changes-save.bin  the reference's save of the document built from the change chunks
// DIR/manifest.json lists the cases with their change chunk count and whether the reference
// itself re-saves save.bin to identical bytes.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import * as A from "@automerge/automerge";
import { canonicalJson } from "./canonical.mjs";
import { compressChange } from "./chunks.mjs";
import { randomChange } from "./history.mjs";
import { makeRng } from "./rng.mjs";

function parseArgs(argv) {
  const opts = { seed: 1, cases: 24, out: null };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (name === "--seed") opts.seed = Number(value);
    else if (name === "--cases") opts.cases = Number(value);
    else if (name === "--out") opts.out = value;
    else throw new Error(`unknown option ${name}`);
  }
  if (!opts.out) throw new Error("usage: node gen.mjs --out DIR [--seed N] [--cases K]");
  return opts;
}

const emptyDoc = () => A.getBackend(A.init());

// Actor ids of the usual 16 bytes and some unusual lengths.
function randomActor(rng) {
  const len = rng.pick([16, 16, 16, 1, 4, 32]);
  return Buffer.from(rng.bytes(len)).toString("hex");
}

// A history of several replicas that edit concurrently and merge now and then. The first
// replica also keeps a save followed by an incremental save after every round.
function makeHistory(rng, size) {
  const actors = [];
  const count = rng.range(2, 4);
  while (actors.length < count) {
    const actor = randomActor(rng);
    if (!actors.includes(actor)) actors.push(actor);
  }
  const first = emptyDoc().fork(actors[0]);
  randomChange(rng, first, 4);
  const replicas = [first, ...actors.slice(1).map((a) => first.fork(a))];
  const incremental = [first.save()];

  const rounds = size === "large" ? 40 : rng.range(2, 6);
  for (let round = 0; round < rounds; round++) {
    for (const doc of replicas) {
      if (!rng.chance(0.7)) continue;
      const changes = size === "large" ? rng.range(3, 10) : rng.range(1, 3);
      for (let i = 0; i < changes; i++) randomChange(rng, doc, size === "large" ? 12 : 6);
    }
    const merges = rng.int(replicas.length);
    for (let i = 0; i < merges; i++) {
      const [a, b] = [rng.pick(replicas), rng.pick(replicas)];
      if (a !== b) a.merge(b);
    }
    incremental.push(first.saveIncremental());
  }

  const merged = replicas[0].fork(actors[0]);
  for (const doc of replicas.slice(1)) merged.merge(doc);
  return { merged, incremental: Buffer.concat(incremental) };
}

function writeCase(dir, rng, size) {
  const { merged, incremental } = makeHistory(rng, size);
  mkdirSync(path.join(dir, "changes"), { recursive: true });

  const save = merged.save();
  writeFileSync(path.join(dir, "save.bin"), save);
  writeFileSync(path.join(dir, "incremental.bin"), incremental);

  const chunks = merged.getChanges([]);
  chunks.forEach((chunk, i) => {
    const bytes = rng.chance(0.25) ? compressChange(chunk) : chunk;
    writeFileSync(path.join(dir, "changes", `${String(i).padStart(4, "0")}.bin`), bytes);
  });

  // Expected forms come from loading the written bytes, exactly as a reader would.
  const fromSave = A.getBackend(A.load(save));
  const saveJson = canonicalJson(fromSave);
  writeFileSync(path.join(dir, "save.json"), saveJson);
  writeFileSync(path.join(dir, "incremental.json"), canonicalJson(A.getBackend(A.load(incremental))));

  // Not always equal to save.json: an empty commit message survives a document chunk as ""
  // but reads back from a change chunk as no message.
  const applied = emptyDoc().fork();
  applied.applyChanges(chunks);
  writeFileSync(path.join(dir, "changes.json"), canonicalJson(applied));
  writeFileSync(path.join(dir, "changes-save.bin"), applied.save());

  return {
    changes: chunks.length,
    reference_resave_identical: Buffer.compare(Buffer.from(fromSave.save()), Buffer.from(save)) === 0,
  };
}

const opts = parseArgs(process.argv.slice(2));
mkdirSync(opts.out, { recursive: true });
const cases = [];
for (let i = 0; i < opts.cases; i++) {
  const rng = makeRng(opts.seed * 100003 + i);
  // The last two cases are long, so columns pass the compression threshold and runs get long.
  const size = i >= opts.cases - 2 ? "large" : "small";
  const name = `case-${String(i).padStart(3, "0")}`;
  cases.push({ name, size, ...writeCase(path.join(opts.out, name), rng, size) });
}
writeFileSync(path.join(opts.out, "manifest.json"), JSON.stringify({ seed: opts.seed, cases }, null, 2) + "\n");
