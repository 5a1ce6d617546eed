// The word-processor document layout, read and written by the reference CRDT library.
//   node wp_layout.cjs INTEROP_DIR check FILE   prints the document's layout as JSON
//   node wp_layout.cjs INTEROP_DIR write FILE   writes a document in the layout
// INTEROP_DIR is the folder whose node_modules holds @automerge/automerge.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { createRequire } = require("node:module");

const [interopDir, mode, file] = process.argv.slice(2);
const A = createRequire(path.join(interopDir, "package.json"))("@automerge/automerge");

function hex(bytes) {
  return Buffer.from(bytes).toString("hex");
}

function compareBytes(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return a.length - b.length;
}

function blocksOf(doc, key) {
  const map = doc[key];
  if (!map || typeof map !== "object") return null;
  const blocks = Object.entries(map).map(([id, block]) => {
    const attrs = {};
    for (const [k, v] of Object.entries(block.attrs || {})) {
      // Integers and floats are told apart by the stored type, not by the number's value.
      attrs[k] = v;
    }
    return {
      id,
      kind: block.kind,
      text: String(block.text),
      order: block.order instanceof Uint8Array ? hex(block.order) : null,
      attrs,
      marks: A.marks(doc, [key, id, "text"]).map((m) => ({
        name: m.name,
        value: m.value,
        start: m.start,
        end: m.end,
      })),
      orderBytes: block.order,
    };
  });
  blocks.sort((a, b) => compareBytes(a.orderBytes, b.orderBytes) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  for (const b of blocks) delete b.orderBytes;
  return blocks;
}

if (mode === "check") {
  const doc = A.load(new Uint8Array(fs.readFileSync(file)));
  const out = {
    schema: doc.schema,
    schema_version: doc.schema_version,
    body: blocksOf(doc, "body"),
    header: blocksOf(doc, "header"),
    footer: blocksOf(doc, "footer"),
    styles: Object.keys(doc.styles || {}).sort(),
    heads: A.getHeads(doc).sort(),
    changes: A.getAllChanges(doc).length,
  };
  process.stdout.write(JSON.stringify(out) + "\n");
} else if (mode === "write") {
  let doc = A.from({
    schema: "qdoc",
    schema_version: 1,
    body: {},
    header: {},
    footer: {},
    styles: {
      body: { name: "Body" },
      heading1: { name: "Heading 1", bold: true },
      heading2: { name: "Heading 2", bold: true },
      heading3: { name: "Heading 3", bold: true },
      list: { name: "List" },
      quote: { name: "Quote" },
    },
    comments: {},
    changes: {},
    notes: {},
    bookmarks: {},
    fields: {},
    meta: { page_margin_top: "72" },
    blobs: {},
    runs: [],
  });
  doc = A.change(doc, { message: "written by the reference", time: 1700000000 }, (d) => {
    d.body["b-second"] = { order: new Uint8Array([0x90]), kind: "paragraph", text: "Second paragraph", attrs: { align: "center" } };
    d.body["b-first"] = { order: new Uint8Array([0x40, 0x01]), kind: "heading", text: "Title", attrs: { level: 1 } };
    d.body["b-third"] = { order: new Uint8Array([0x90, 0x80]), kind: "cell", text: "x", attrs: { table: "t1", indent: 1.5 } };
    // The reference stores a plain 0 as a float; integer attributes are written as Int.
    d.body["b-third"].attrs.row = new A.Int(0);
    d.body["b-third"].attrs.col = new A.Int(0);
    d.header["h-1"] = { order: new Uint8Array([0x80]), kind: "paragraph", text: "Head", attrs: {} };
  });
  doc = A.change(doc, (d) => {
    A.mark(d, ["body", "b-second", "text"], { start: 0, end: 6, expand: "after" }, "bold", true);
    A.mark(d, ["body", "b-second", "text"], { start: 7, end: 16, expand: "none" }, "link", "https://example.org");
  });
  fs.writeFileSync(file, A.save(doc));
} else {
  process.stderr.write("usage: node wp_layout.cjs INTEROP_DIR check|write FILE\n");
  process.exit(2);
}
