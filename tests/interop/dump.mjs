// Prints the canonical JSON (CANONICAL.md) of Automerge bytes as the reference library reads them.
//   node dump.mjs [--pretty] FILE...          load the concatenated files (saved documents and/or
//                                              change chunks), as one load
//   node dump.mjs [--pretty] --apply FILE...  start empty and apply each file's change chunks
//                                              in the order given (out-of-order ones wait)
//   --save OUT                                 also write the reference's save of the result
// Exit status 1 with a message on stderr when the bytes do not load.
import { readFileSync, writeFileSync } from "node:fs";
import * as A from "@automerge/automerge";
import { canonicalJson } from "./canonical.mjs";

const args = process.argv.slice(2);
const saveAt = args.indexOf("--save");
const savePath = saveAt >= 0 ? args[saveAt + 1] : null;
if (saveAt >= 0) args.splice(saveAt, 2);
const pretty = args.includes("--pretty");
const apply = args.includes("--apply");
const files = args.filter((a) => !a.startsWith("--"));
if (!files.length) {
  process.stderr.write("usage: node dump.mjs [--pretty] [--apply] [--save OUT] FILE...\n");
  process.exit(2);
}

try {
  const blobs = files.map((f) => readFileSync(f));
  let doc;
  if (apply) {
    doc = A.getBackend(A.init()).fork();
    for (const blob of blobs) doc.loadIncremental(blob);
  } else {
    doc = A.getBackend(A.load(Buffer.concat(blobs)));
  }
  if (savePath) writeFileSync(savePath, doc.save());
  process.stdout.write(canonicalJson(doc, pretty));
} catch (err) {
  process.stderr.write(`dump.mjs: ${err.message ?? err}\n`);
  process.exit(1);
}
