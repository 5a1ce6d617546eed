// Makes the same edits as a C++ test, with the reference, and prints the change chunks (hex,
// one JSON array) so the test can hold our encoding of the same changes to the reference's.
//   node replay_edits.mjs EDITS.json
// EDITS.json: {"actor": hex, "steps": [step...]} with steps
//   {"text": key}                          make a text object under a root key
//   {"splice": [pos, del, "text"]}          splice the last text object (Unicode scalar values)
//   {"put": [key, datatype, value]}         put a root scalar; int/uint/counter/timestamp values
//                                           are decimal strings, bytes are hex
//   {"commit": {"message": s|null, "time": n|null}}   commit (null time: none given)
import { readFileSync } from "node:fs";
import * as A from "@automerge/automerge";

const edits = JSON.parse(readFileSync(process.argv[2], "utf8"));
const doc = A.getBackend(A.init()).fork(edits.actor);
let text = null;

// UTF-16 offset of a Unicode scalar offset in the current text.
const utf16 = (scalars) => [...doc.text(text)].slice(0, scalars).join("").length;

function scalar(datatype, value) {
  switch (datatype) {
    case "int":
    case "uint":
      return BigInt(value);
    case "counter":
      return Number(value);
    case "timestamp":
      return new Date(Number(value));
    case "bytes":
      return Uint8Array.from(Buffer.from(value, "hex"));
    default:
      return value;
  }
}

for (const step of edits.steps) {
  if (step.text !== undefined) text = doc.putObject("_root", step.text, "");
  else if (step.splice) {
    const [pos, del, ins] = step.splice;
    const start = utf16(pos);
    doc.splice(text, start, utf16(pos + del) - start, ins);
  } else if (step.put) {
    const [key, datatype, value] = step.put;
    doc.put("_root", key, scalar(datatype, value), datatype);
  } else if (step.commit) doc.commit(step.commit.message, step.commit.time);
}
process.stdout.write(JSON.stringify(doc.getChanges([]).map((c) => Buffer.from(c).toString("hex"))) + "\n");
