// Makes the same edits as a C++ test, with the reference, and prints the change chunks (hex,
// one JSON array per replica) so the test can hold our encoding of the same changes to the
// reference's.
//   node replay_edits.mjs EDITS.json
// EDITS.json may also hold an array of such objects: the output is then an array of outputs.
// EDITS.json: {"actor": hex, "steps": [step...]} with steps
//   {"text": key}                          make a text object under a root key
//   {"splice": [pos, del, "text"]}          splice the last text object (Unicode scalar values)
//   {"put": [key, datatype, value]}         put a root scalar; int/uint/counter/timestamp values
//                                           are decimal strings, bytes are hex
//   {"delete": key}                        delete a root key
//   {"increment": [key, by]}               increment the counter under a root key
//   {"list": key}                          make a list object under a root key
//   {"insert": [index, datatype, value]}   insert a scalar into the last list object
//   {"set": [index, datatype, value]}      overwrite an element of the last list object
//   {"rollback": true}                     drop the pending edits
//   {"commit": {"message": s|null, "time": n|null}}   commit (null time: none given)
//   {"fork": hex}                          fork the current replica under a new actor (the
//                                          replicas are numbered 0, 1, ... in order of creation)
//   {"on": n}                              later steps act on replica n
//   {"merge": n}                           merge replica n into the current one
// Every step acts on the current replica (at first the only one, 0). The output holds, per
// replica, its change chunks in the order the replica lists them.
import { readFileSync } from "node:fs";
import * as A from "@automerge/automerge";

const input = JSON.parse(readFileSync(process.argv[2], "utf8"));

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

function replay(edits) {
  const docs = [A.getBackend(A.init()).fork(edits.actor)];
  const texts = [null]; // per replica, the last text object it made or inherited
  const lists = [null]; // and the last list object
  let current = 0;

  // UTF-16 offset of a Unicode scalar offset in the current text.
  const utf16 = (scalars) =>
    [...docs[current].text(texts[current])].slice(0, scalars).join("").length;

  for (const step of edits.steps) {
    const doc = docs[current];
    if (step.text !== undefined) texts[current] = doc.putObject("_root", step.text, "");
    else if (step.splice) {
      const [pos, del, ins] = step.splice;
      const start = utf16(pos);
      doc.splice(texts[current], start, utf16(pos + del) - start, ins);
    } else if (step.put) {
      const [key, datatype, value] = step.put;
      doc.put("_root", key, scalar(datatype, value), datatype);
    } else if (step.delete !== undefined) doc.delete("_root", step.delete);
    else if (step.increment) doc.increment("_root", step.increment[0], step.increment[1]);
    else if (step.list !== undefined) lists[current] = doc.putObject("_root", step.list, []);
    else if (step.insert) {
      const [index, datatype, value] = step.insert;
      doc.insert(lists[current], index, scalar(datatype, value), datatype);
    } else if (step.set) {
      const [index, datatype, value] = step.set;
      doc.put(lists[current], index, scalar(datatype, value), datatype);
    } else if (step.rollback) doc.rollback();
    else if (step.commit) doc.commit(step.commit.message, step.commit.time);
    else if (step.fork !== undefined) {
      docs.push(doc.fork(step.fork));
      texts.push(texts[current]);
      lists.push(lists[current]);
    } else if (step.on !== undefined) current = step.on;
    else if (step.merge !== undefined) doc.merge(docs[step.merge]);
  }
  return docs.map((d) => d.getChanges([]).map((c) => Buffer.from(c).toString("hex")));
}

const output = Array.isArray(input) ? input.map(replay) : replay(input);
process.stdout.write(JSON.stringify(output) + "\n");
