// Compares saved documents column by column, to find where our save and the reference's part
// ways.
//   node columns.mjs REFERENCE.bin OURS.bin
//     prints the header fields and, per column, its spec, whether it is DEFLATE-compressed, its
//     length, and for columns whose uncompressed bytes differ, the first differing offset
//   node columns.mjs --check REFERENCE.bin OURS.bin [REFERENCE.bin OURS.bin ...]
//     exits 1 unless each pair is equal in everything but the DEFLATE streams themselves: same
//     actors, heads, columns, compressed or not alike, same bytes once inflated, same trailer
import { readFileSync } from "node:fs";
import zlib from "node:zlib";

function reader(bytes) {
  let pos = 0;
  const r = {
    get pos() {
      return pos;
    },
    uleb() {
      let value = 0;
      let scale = 1;
      for (;;) {
        const b = bytes[pos++];
        value += (b & 0x7f) * scale;
        scale *= 128;
        if (!(b & 0x80)) return value;
      }
    },
    take(n) {
      const out = bytes.subarray(pos, pos + n);
      pos += n;
      return out;
    },
  };
  return r;
}

const COLUMN_TYPES = ["group", "actor", "uleb", "delta", "bool", "string", "value-meta", "value"];

function parseDocument(bytes) {
  const header = reader(bytes);
  header.take(4);
  const checksum = Buffer.from(header.take(4)).toString("hex");
  const type = header.take(1)[0];
  const length = header.uleb();
  if (type !== 0) throw new Error(`chunk type ${type} is not a document chunk`);
  const body = bytes.subarray(header.pos, header.pos + length);
  const r = reader(body);
  const actors = [];
  for (let n = r.uleb(); n > 0; n--) actors.push(Buffer.from(r.take(r.uleb())).toString("hex"));
  const heads = [];
  for (let n = r.uleb(); n > 0; n--) heads.push(Buffer.from(r.take(32)).toString("hex"));
  const meta = () => {
    const cols = [];
    for (let n = r.uleb(); n > 0; n--) cols.push({ spec: r.uleb(), length: r.uleb() });
    return cols;
  };
  const changeCols = meta();
  const opCols = meta();
  const fill = (cols) =>
    cols.map((c) => {
      const raw = Buffer.from(r.take(c.length));
      const deflated = (c.spec & 8) !== 0;
      return {
        ...c,
        id: c.spec >> 4,
        type: COLUMN_TYPES[c.spec & 7],
        deflated,
        data: deflated ? zlib.inflateRawSync(raw) : raw,
      };
    });
  const changes = fill(changeCols);
  const ops = fill(opCols);
  const rest = Buffer.from(r.take(body.length - r.pos)).toString("hex");
  return { checksum, length, actors, heads, changes, ops, rest };
}

function compare(label, a, b) {
  const specs = [...new Set([...a.map((c) => c.spec & ~8), ...b.map((c) => c.spec & ~8)])].sort((x, y) => x - y);
  for (const spec of specs) {
    const x = a.find((c) => (c.spec & ~8) === spec);
    const y = b.find((c) => (c.spec & ~8) === spec);
    const describe = (c) => (c ? `${c.length}${c.deflated ? " deflated" : ""} (${c.data.length} raw)` : "absent");
    let note = "";
    if (x && y && Buffer.compare(x.data, y.data) !== 0) {
      let i = 0;
      while (i < x.data.length && i < y.data.length && x.data[i] === y.data[i]) i++;
      note = `  DIFFER at ${i}: ${x.data.subarray(i, i + 12).toString("hex")} vs ${y.data.subarray(i, i + 12).toString("hex")}`;
    } else if (!x || !y) note = "  DIFFER (presence)";
    else if (x.deflated !== y.deflated) note = "  same bytes, compression differs";
    const col = x ?? y;
    console.log(`${label} id ${col.id} ${col.type}: ${describe(x)} | ${describe(y)}${note}`);
  }
}

// Everything of a document chunk except the compressed bytes, as comparable text.
function inflatedForm(doc) {
  const cols = (list) => list.map((c) => `${c.spec}:${c.data.toString("hex")}`);
  return JSON.stringify([doc.actors, doc.heads, cols(doc.changes), cols(doc.ops), doc.rest]);
}

const args = process.argv.slice(2);
if (args[0] === "--check") {
  let failed = 0;
  for (let i = 1; i + 1 < args.length; i += 2) {
    const [a, b] = [args[i], args[i + 1]].map((f) => parseDocument(readFileSync(f)));
    if (inflatedForm(a) !== inflatedForm(b)) {
      failed++;
      console.log(`${args[i + 1]} differs from ${args[i]} beyond DEFLATE:`);
      compare("  change", a.changes, b.changes);
      compare("  op", a.ops, b.ops);
    }
  }
  process.exit(failed ? 1 : 0);
}
const [a, b] = args.map((f) => parseDocument(readFileSync(f)));
console.log(`length ${a.length} | ${b.length}`);
console.log(`actors ${JSON.stringify(a.actors) === JSON.stringify(b.actors) ? "same" : "DIFFER"}`);
console.log(`heads ${JSON.stringify(a.heads) === JSON.stringify(b.heads) ? "same" : "DIFFER"}`);
compare("change", a.changes, b.changes);
compare("op", a.ops, b.ops);
console.log(`trailer ${a.rest} | ${b.rest}`);
