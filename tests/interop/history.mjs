// Random edits on low-level reference document handles: every scalar type, nested maps, lists
// and text, counters, deletes and marks, with keys drawn from a small pool so concurrent edits
// on different actors collide and leave conflicts.

const KEYS = ["a", "b", "title", "10", "", "ключ", "😀", "a\u0000b", "Z"];
const MARK_NAMES = ["bold", "italic", "link", "comment"];
const EXPANDS = ["before", "after", "both", "none"];
const TEXT_PIECES = ["a", "b", "hello", " ", "\n", "é", "中文", "😀", "x\ty", "\u0001", "\"q\"", "\\"];

function randomString(rng, maxPieces = 3) {
  let s = "";
  const n = rng.int(maxPieces + 1);
  for (let i = 0; i < n; i++) s += rng.pick(TEXT_PIECES);
  return s;
}

const F64_SPECIALS = [0, -0, 1, -1.5, 0.1, 1e21, 1e-7, 123456789.125, 5e-324, 1.7976931348623157e308, 2 ** 53, NaN, Infinity, -Infinity];

// A scalar with its datatype, as the low-level put/insert take them.
export function randomScalar(rng) {
  switch (rng.weighted({ null: 1, boolean: 1, int: 3, uint: 2, f64: 3, str: 4, bytes: 1, counter: 1, timestamp: 1 })) {
    case "null":
      return [null, "null"];
    case "boolean":
      return [rng.chance(0.5), "boolean"];
    case "int":
      return [
        rng.pick([
          () => rng.range(-1000, 1000),
          () => -9223372036854775808n,
          () => 9223372036854775807n,
          () => BigInt(rng.range(1, 1 << 30)) * 8589934592n + 7n,
          () => -(2 ** 40) - rng.int(1000),
        ])(),
        "int",
      ];
    case "uint":
      return [rng.pick([() => BigInt(rng.int(100000)), () => 18446744073709551615n, () => 2n ** 63n + 5n])(), "uint"];
    case "f64":
      return [rng.chance(0.5) ? rng.pick(F64_SPECIALS) : (rng.next() - 0.5) * 10 ** rng.range(-10, 30), "f64"];
    case "str":
      return [randomString(rng, 4), "str"];
    case "bytes":
      return [rng.bytes(rng.int(9)), "bytes"];
    case "counter":
      return [rng.range(-50, 50), "counter"];
    case "timestamp":
      return [new Date(rng.range(-1e12, 4e12)), "timestamp"];
  }
}

// Mark values: the reference reports them untyped, so keep to values that read back exactly.
function randomMarkValue(rng) {
  return rng.pick([
    () => [true, "boolean"],
    () => [false, "boolean"],
    () => [null, "null"],
    () => [randomString(rng, 2), "str"],
    () => [rng.range(-100, 100), "int"],
    () => [rng.pick([0.5, -2.25, 1e21]), "f64"],
    () => [BigInt(rng.int(1000)), "uint"],
    () => [rng.bytes(3), "bytes"],
    () => [new Date(rng.range(0, 2e12)), "timestamp"],
  ])();
}

// Every object reachable from the root, by walking all conflicting values too.
export function objectsOf(doc) {
  const found = [{ id: "_root", type: "map" }];
  const visit = (obj, type) => {
    const props = type === "map" ? doc.keys(obj) : [...Array(doc.length(obj)).keys()];
    if (type === "text") return;
    for (const prop of props) {
      for (const entry of doc.getAll(obj, prop)) {
        if (entry.length === 2 && ["map", "list", "text"].includes(entry[0])) {
          found.push({ id: entry[1], type: entry[0] });
          visit(entry[1], entry[0]);
        }
      }
    }
  };
  visit("_root", "map");
  return found;
}

// UTF-16 offset of the `scalars`-th Unicode scalar value of `text`.
function utf16Offset(text, scalars) {
  let units = 0;
  for (const ch of text) {
    if (scalars-- <= 0) break;
    units += ch.length;
  }
  return units;
}

const newObjectSeed = (rng) => rng.pick([{}, [], ""]);

function editMap(rng, doc, obj) {
  const key = rng.pick(KEYS);
  switch (rng.weighted({ put: 5, object: 2, del: 1, inc: 1 })) {
    case "put": {
      const [v, t] = randomScalar(rng);
      return doc.put(obj, key, v, t);
    }
    case "object":
      return doc.putObject(obj, key, newObjectSeed(rng));
    case "del":
      if (doc.keys(obj).length) doc.delete(obj, rng.pick(doc.keys(obj)));
      return;
    case "inc": {
      const counters = doc.keys(obj).filter((k) => doc.getWithType(obj, k)?.[0] === "counter");
      if (counters.length) doc.increment(obj, rng.pick(counters), rng.range(-5, 5));
      return;
    }
  }
}

function editList(rng, doc, obj) {
  const n = doc.length(obj);
  switch (rng.weighted({ insert: 5, object: 1, set: 2, del: 2, inc: 1 })) {
    case "insert": {
      const [v, t] = randomScalar(rng);
      return doc.insert(obj, rng.int(n + 1), v, t);
    }
    case "object":
      return doc.insertObject(obj, rng.int(n + 1), newObjectSeed(rng));
    case "set": {
      if (!n) return;
      const [v, t] = randomScalar(rng);
      return doc.put(obj, rng.int(n), v, t);
    }
    case "del":
      if (n) doc.delete(obj, rng.int(n));
      return;
    case "inc": {
      const counters = [...Array(n).keys()].filter((i) => doc.getWithType(obj, i)?.[0] === "counter");
      if (counters.length) doc.increment(obj, rng.pick(counters), rng.range(1, 9));
      return;
    }
  }
}

function editText(rng, doc, obj) {
  const text = doc.text(obj);
  const len = [...text].length;
  const at = (scalars) => utf16Offset(text, scalars);
  switch (rng.weighted({ insert: 6, del: 2, mark: 2, unmark: 1 })) {
    case "insert": {
      const pos = rng.int(len + 1);
      return doc.splice(obj, at(pos), 0, randomString(rng, 4) || "z");
    }
    case "del": {
      if (!len) return;
      const pos = rng.int(len);
      const count = rng.range(1, Math.min(3, len - pos));
      return doc.splice(obj, at(pos), at(pos + count) - at(pos), "");
    }
    case "mark":
    case "unmark": {
      if (!len) return;
      const start = rng.int(len);
      const end = rng.range(start + 1, len);
      const range = { start: at(start), end: at(end), expand: rng.pick(EXPANDS) };
      const name = rng.pick(MARK_NAMES);
      if (rng.chance(0.75)) {
        const [v, t] = randomMarkValue(rng);
        return doc.mark(obj, range, name, v, t);
      }
      return doc.unmark(obj, range, name);
    }
  }
}

export function randomEdit(rng, doc, objects) {
  // Text gets a larger share so marks and their expansion see real traffic.
  const texts = objects.filter((o) => o.type === "text");
  const target = texts.length && rng.chance(0.4) ? rng.pick(texts) : rng.pick(objects);
  if (target.type === "map") return editMap(rng, doc, target.id);
  if (target.type === "list") return editList(rng, doc, target.id);
  return editText(rng, doc, target.id);
}

// One change of 1..maxOps edits, with a random message and time (or an empty change).
export function randomChange(rng, doc, maxOps = 6) {
  const message = rng.pick([null, null, "", "edit", randomString(rng, 3)]);
  const time = rng.pick([null, 0, 1700000000 + rng.int(1e6)]);
  if (rng.chance(0.04)) return doc.emptyChange(message, time);
  const ops = rng.range(1, maxOps);
  // Objects made within this change are edited from the next change on.
  const objects = objectsOf(doc);
  for (let i = 0; i < ops; i++) randomEdit(rng, doc, objects);
  return doc.commit(message, time);
}
