// Applies change chunk files to empty reference documents in batches, one applyChanges call per
// batch, and prints after each batch the hashes of the applied changes in the document's order
// (the order its save lists).
//   node apply_batches.mjs RUNS.json
// RUNS.json: {"name": [["a.bin", "b.bin"], ["c.bin"], ...], ...}, one empty document per name.
// Prints {"name": [[hash, ...] after the first batch, ...], ...}.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import * as A from "@automerge/automerge";

// A change's hash is the SHA-256 of its chunk after the magic bytes and checksum.
const hash = (chunk) => createHash("sha256").update(chunk.subarray(8)).digest("hex");

const runs = JSON.parse(readFileSync(process.argv[2], "utf8"));
const out = {};
for (const [name, batches] of Object.entries(runs)) {
  let doc = A.init();
  out[name] = batches.map((files) => {
    [doc] = A.applyChanges(doc, files.map((f) => new Uint8Array(readFileSync(f))));
    return A.getAllChanges(doc).map(hash);
  });
}
process.stdout.write(JSON.stringify(out) + "\n");
