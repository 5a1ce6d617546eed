// Writes wide-values.*: values at the edges of what an op's value slot holds itself (numbers
// of 32 bits, strings and bytes of four bytes) and what it keeps beside the op table, set in
// a map and in a list, text of four-byte characters, and counters that are wide or grow past
// 32 bits by increments, made by the reference library. Run from a folder where
// @automerge/automerge resolves, e.g.
//   cp wide_values.mjs ../../../../tests/interop/ && cd ../../../../tests/interop &&
//   node wide_values.mjs OUT_DIR && rm wide_values.mjs
// The table below must match the one in value_slot_test.cc, in order.
import * as A from '@automerge/automerge';
import fs from 'fs';
import path from 'path';

const out = process.argv[2] || '.';
const bytes = (n) => Uint8Array.from({ length: n }, (_, i) => 0xf0 + i);

const VALUES = [
  [null, 'null'],
  [true, 'boolean'],
  [false, 'boolean'],
  [0, 'int'],
  [-1, 'int'],
  [2147483647, 'int'],
  [-2147483648, 'int'],
  [2147483648n, 'int'],
  [-2147483649n, 'int'],
  [9223372036854775807n, 'int'],
  [-9223372036854775808n, 'int'],
  [0n, 'uint'],
  [4294967295n, 'uint'],
  [4294967296n, 'uint'],
  [18446744073709551615n, 'uint'],
  [1, 'f64'],
  [0.5, 'f64'],
  [-0, 'f64'],
  [NaN, 'f64'],
  [-Infinity, 'f64'],
  [2147483647, 'counter'],
  [-2147483648, 'counter'],
  [2147483648, 'counter'],
  [-(2 ** 40), 'counter'],
  [new Date(2147483647), 'timestamp'],
  [new Date(-2147483649), 'timestamp'],
  [new Date(1700000000000), 'timestamp'],
  ['', 'str'],
  ['abcd', 'str'],
  ['abcde', 'str'],
  ['abcdefgh', 'str'],
  ['abcdefghi', 'str'],
  ['😀', 'str'],
  ['é😀', 'str'],
  ['😀😀', 'str'],
  ['a😀😀', 'str'],
  [bytes(0), 'bytes'],
  [bytes(4), 'bytes'],
  [bytes(5), 'bytes'],
  [bytes(8), 'bytes'],
  [bytes(9), 'bytes'],
];

const a = A.getBackend(A.init()).fork('aaaa');
const list = a.putObject('_root', 'list', []);
VALUES.forEach(([v, type], i) => {
  a.put('_root', 'v' + String(i).padStart(2, '0'), v, type);
  a.insert(list, i, v, type);
});
const text = a.putObject('_root', 'text', '');
a.splice(text, 0, 0, 'a😀é中😀');
a.commit(null, 1);

// Counters: one too wide for the slot, one that grows past 32 bits by increments, some of
// which are wide themselves.
a.put('_root', 'wide', 2 ** 40, 'counter');
a.put('_root', 'grow', 2147483646, 'counter');
a.commit(null, 2);
for (const [i, by] of [1, 1, 2 ** 32 + 1, -(2 ** 33), 7].entries()) {
  a.increment('_root', 'wide', by);
  a.increment('_root', 'grow', by);
  a.commit(null, 3 + i);
}

// Overwrites of wide values by inline ones and the other way round.
a.put('_root', 'v09', 5, 'int');
a.put('_root', 'v03', 2 ** 52, 'int');
a.put(list, 29, 'xy', 'str');
a.put(list, 27, 'wxyzw', 'str');
a.commit(null, 8);

const report = { wide: a.get('_root', 'wide'), grow: a.get('_root', 'grow'), text: a.text(text) };
fs.writeFileSync(path.join(out, 'wide-values.changes'), Buffer.concat(a.getChanges([])));
fs.writeFileSync(path.join(out, 'wide-values.doc'), a.save());
fs.writeFileSync(path.join(out, 'wide-values.json'), JSON.stringify(report, (k, v) => (typeof v === 'bigint' ? v.toString() : v)) + '\n');
