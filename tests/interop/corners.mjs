// Writes reference-made fixtures for corners of the format the random corpus rarely reaches.
//   node corners.mjs --out DIR
// DIR holds:
//   column-255.bin, column-256.bin, column-257.bin
//       saves whose value column is that many bytes long (the reference compresses columns of
//       256 bytes or more)
//   empty-message-two-saves.bin, empty-message-changes-then-save.bin, empty-message-local.bin
//       inputs whose changes carry the message "" inside a document chunk that is not the first
//       chunk of the input (and a local commit with ""), each with NAME.json, the canonical JSON
//       the reference reports for a load of the bytes
//   many-values.bin, many-values.save.bin, many-values.json
//       the change chunks of a document where 1,500 actors set two keys at once, after which
//       one of them deleted one key and set the other, a change each (each op names 1,500
//       predecessors in columns of a few bytes), and the save and canonical JSON of an empty
//       document that applied them
//   merge-N/self.bin, merge-N/other.bin, merge-N/merged.json
//       two saves and the hashes of the reference's changes after self.merge(other), in the
//       order the merged document lists them (its save order)
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import * as A from "@automerge/automerge";
import { canonicalJson } from "./canonical.mjs";
import { makeRng } from "./rng.mjs";

const out = process.argv[2] === "--out" ? process.argv[3] : null;
if (!out) throw new Error("usage: node corners.mjs --out DIR");
mkdirSync(out, { recursive: true });
const write = (name, bytes) => writeFileSync(path.join(out, name), bytes);
const empty = (actor) => A.getBackend(A.init()).fork(actor);

// One string value of n bytes: the op value column is exactly n bytes.
for (const n of [255, 256, 257]) {
  const doc = empty("aaaa");
  doc.put("_root", "k", "x".repeat(n));
  doc.commit(null, 0);
  write(`column-${n}.bin`, doc.save());
}

{
  const a = empty("aaaa");
  a.put("_root", "x", 1);
  a.commit("", 0);
  const b = empty("bbbb");
  b.put("_root", "y", 1);
  b.commit("", 0);
  b.put("_root", "y", 2);
  b.commit(null, 1);
  const cases = {
    "empty-message-two-saves": Buffer.concat([a.save(), b.save()]),
    "empty-message-changes-then-save": Buffer.concat([...a.getChanges([]), b.save()]),
    "empty-message-local": a.save(),
  };
  for (const [name, bytes] of Object.entries(cases)) {
    write(`${name}.bin`, bytes);
    write(`${name}.json`, canonicalJson(A.getBackend(A.load(bytes))));
  }
}

const hashes = (doc) => doc.getChangesMeta([]).map((c) => c.hash);

// Merges where the order of the missing changes matters: branches of several actors that were
// merged into each other before `other` took them in.
function mergeCase(name, self, other) {
  const dir = path.join(out, name);
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, "self.bin"), self.save());
  writeFileSync(path.join(dir, "other.bin"), other.save());
  const merged = A.getBackend(A.load(self.save()));
  merged.merge(A.getBackend(A.load(other.save())));
  writeFileSync(path.join(dir, "merged.json"), JSON.stringify(hashes(merged)) + "\n");
}

{
  const step = (doc, key) => {
    doc.put("_root", key, 1);
    doc.commit(null, 0);
  };
  const root = empty("00");
  step(root, "R");
  const [b, c, e] = ["bb", "cc", "ee"].map((actor) => root.fork(actor));
  step(b, "b1");
  step(b, "b2");
  step(c, "c1");
  for (const key of ["e1", "e2", "e3"]) step(e, key);
  const other = root.fork("dd");
  other.merge(e);
  step(other, "o1");
  other.merge(c);
  other.merge(b);
  step(other, "o2");
  step(b, "b3");
  other.merge(b);
  step(c, "c2");
  other.merge(c);
  const self = root.fork("aa");
  step(self, "a1");
  mergeCase("merge-0", self, other);
  mergeCase("merge-1", empty("ff"), other);
}

for (let seed = 1; seed <= 6; seed++) {
  const rng = makeRng(seed);
  const root = empty("00");
  root.put("_root", "r", 1);
  root.commit(null, 0);
  const replicas = [root, ...["01", "02", "03", "04", "05"].map((actor) => root.fork(actor))];
  for (let i = 0; i < 80; i++) {
    const doc = rng.pick(replicas);
    const from = rng.pick(replicas);
    if (rng.chance(0.3) && from !== doc) doc.merge(from);
    else {
      doc.put("_root", `k${rng.int(5)}`, rng.int(100));
      doc.commit(null, 0);
    }
  }
  replicas[1].merge(replicas[2]);
  replicas[1].merge(replicas[3]);
  mergeCase(`merge-${seed + 1}`, replicas[0], replicas[1]);
}

{
  const base = empty("0000");
  base.put("_root", "start", 1);
  base.commit(null, 0);
  const writers = [];
  for (let i = 1; i <= 1500; i++) {
    const doc = base.fork(i.toString(16).padStart(4, "0"));
    doc.put("_root", "deleted", i);
    doc.put("_root", "replaced", i);
    doc.commit(null, 0);
    writers.push(doc.getLastLocalChange());
  }
  base.applyChanges(writers);
  base.delete("_root", "deleted");
  base.commit(null, 0);
  base.put("_root", "replaced", "once");
  base.commit(null, 0);
  const chunks = Buffer.concat(base.getChanges([]));
  const applied = A.getBackend(A.init());
  applied.loadIncremental(chunks);
  write("many-values.bin", chunks);
  write("many-values.save.bin", applied.save());
  write("many-values.json", canonicalJson(applied));
}
