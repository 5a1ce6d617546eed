// Canonical JSON of a reference document (see CANONICAL.md). Works on the low-level document
// handle so every value comes with its datatype and op id.

// A pre-rendered JSON fragment (numbers that JSON.stringify would get wrong or lose).
class Raw {
  constructor(text) {
    this.text = text;
  }
}

const utf8 = (s) => Buffer.from(s, "utf8");
export const byCodePoint = (a, b) => Buffer.compare(utf8(a), utf8(b));

function parseOpId(id) {
  const at = id.indexOf("@");
  return { counter: BigInt(id.slice(0, at)), actor: id.slice(at + 1) };
}

// Counter first, then actor bytes; lowercase hex of equal-length bytes orders like the bytes.
export function compareOpIds(a, b) {
  const x = parseOpId(a);
  const y = parseOpId(b);
  if (x.counter !== y.counter) return x.counter < y.counter ? -1 : 1;
  return x.actor < y.actor ? -1 : x.actor > y.actor ? 1 : 0;
}

const hex = (bytes) => Buffer.from(bytes).toString("hex");

// f64 as Number.prototype.toString prints it, keeping -0 and non-finite values distinct.
function f64Json(x) {
  if (Number.isNaN(x)) return "NaN";
  if (x === Infinity) return "Infinity";
  if (x === -Infinity) return "-Infinity";
  if (Object.is(x, -0)) return new Raw("-0");
  return new Raw(String(x));
}

// Integers arrive as numbers (safe range) or BigInt; both print all digits.
const intJson = (n) => new Raw(typeof n === "bigint" ? n.toString() : String(n));

function scalarJson(datatype, value) {
  switch (datatype) {
    case "null":
      return { null: null };
    case "boolean":
      return { bool: value };
    case "int":
      return { int: intJson(value) };
    case "uint":
      return { uint: intJson(value) };
    case "f64":
      return { f64: f64Json(value) };
    case "str":
      return { str: value };
    case "bytes":
      return { bytes: hex(value) };
    case "counter":
      return { counter: intJson(value) };
    case "timestamp":
      return { timestamp: intJson(value.getTime()) };
    default:
      throw new Error(`unexpected datatype ${datatype}`);
  }
}

// Mark values come back untyped from the reference, so they are printed untyped.
function markValueJson(value) {
  if (value === null || typeof value === "boolean" || typeof value === "string") return value;
  if (typeof value === "bigint") return new Raw(value.toString());
  // Safe integers print the same digits whether they were an int, a counter or an f64.
  if (typeof value === "number") return f64Json(value);
  if (value instanceof Date) return { timestamp: intJson(value.getTime()) };
  if (value instanceof Uint8Array) return { bytes: hex(value) };
  throw new Error(`unexpected mark value ${value}`);
}

// Maps a UTF-16 offset of `text` to a Unicode scalar offset.
function scalarOffsets(text) {
  const table = new Array(text.length + 1);
  let scalars = 0;
  let i = 0;
  while (i < text.length) {
    table[i] = scalars;
    const cp = text.codePointAt(i);
    const units = cp > 0xffff ? 2 : 1;
    if (units === 2) table[i + 1] = scalars + 1;
    i += units;
    scalars += 1;
  }
  table[text.length] = scalars;
  return table;
}

function textJson(doc, obj) {
  const text = doc.text(obj);
  const offsets = scalarOffsets(text);
  const marks = doc.marks(obj).map((m) => ({
    name: m.name,
    value: markValueJson(m.value),
    start: offsets[m.start],
    end: offsets[m.end],
  }));
  marks.sort((a, b) => a.start - b.start || a.end - b.end || byCodePoint(a.name, b.name));
  return {
    text,
    marks: marks.map((m) => ({
      name: m.name,
      value: m.value,
      start: new Raw(String(m.start)),
      end: new Raw(String(m.end)),
    })),
  };
}

// The reference lists conflicting values by ascending op id; the winner is the greatest.
function itemsJson(doc, obj, prop) {
  const all = doc.getAll(obj, prop);
  const withIds = all.map((entry) => {
    const isObject = entry.length === 2;
    return { entry, opId: isObject ? entry[1] : entry[2] };
  });
  withIds.sort((a, b) => compareOpIds(a.opId, b.opId));
  const ordered = withIds.length ? [withIds[withIds.length - 1], ...withIds.slice(0, -1)] : [];
  return ordered.map(({ entry, opId }) => ({ op: opId, v: valueJson(doc, entry) }));
}

function valueJson(doc, entry) {
  const [datatype, value] = entry;
  switch (datatype) {
    case "map":
      return objectJson(doc, value, "map");
    case "list":
      return objectJson(doc, value, "list");
    case "text":
      return objectJson(doc, value, "text");
    default:
      return scalarJson(datatype, value);
  }
}

function objectJson(doc, obj, type) {
  if (type === "text") return textJson(doc, obj);
  if (type === "list") {
    const n = doc.length(obj);
    const items = [];
    for (let i = 0; i < n; i++) items.push(itemsJson(doc, obj, i));
    return { list: items };
  }
  const keys = doc.keys(obj).slice().sort(byCodePoint);
  const map = new Map();
  for (const key of keys) map.set(key, itemsJson(doc, obj, key));
  return { map };
}

export function canonicalOf(doc) {
  const heads = doc.getHeads().slice().sort();
  const changes = doc
    .getChangesMeta([])
    .map((c) => ({
      hash: c.hash,
      actor: c.actor,
      seq: new Raw(String(c.seq)),
      start_op: new Raw(String(c.startOp)),
      deps: c.deps.slice().sort(),
      time: new Raw(String(c.time)),
      message: c.message ?? null,
    }))
    .sort((a, b) => (a.hash < b.hash ? -1 : a.hash > b.hash ? 1 : 0));
  return { value: objectJson(doc, "_root", "map"), heads, changes };
}

// JSON text of a tree built above. Object keys keep insertion order (Object.keys puts
// integer-like keys first, so maps are written from an explicit entry list).
export function render(tree, pretty = false) {
  const out = [];
  const write = (v, depth) => {
    if (v instanceof Raw) return out.push(v.text);
    if (v === null || typeof v !== "object") return out.push(JSON.stringify(v));
    const pad = pretty ? "\n" + "  ".repeat(depth + 1) : "";
    const close = pretty ? "\n" + "  ".repeat(depth) : "";
    if (Array.isArray(v)) {
      if (!v.length) return out.push("[]");
      out.push("[");
      v.forEach((item, i) => {
        if (i) out.push(",");
        out.push(pad);
        write(item, depth + 1);
      });
      return out.push(close + "]");
    }
    const entries = v instanceof Map ? [...v.entries()] : Object.entries(v);
    if (!entries.length) return out.push("{}");
    out.push("{");
    entries.forEach(([k, item], i) => {
      if (i) out.push(",");
      out.push(pad + JSON.stringify(k) + (pretty ? ": " : ":"));
      write(item, depth + 1);
    });
    out.push(close + "}");
  };
  write(tree, 0);
  return out.join("") + "\n";
}

export function canonicalJson(doc, pretty = false) {
  return render(canonicalOf(doc), pretty);
}
