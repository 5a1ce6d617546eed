// Writes delete-records.*: a history made by the reference library whose deletes take every
// shape: of characters and list elements, of a value set on an element, of a map key with one
// value and with two concurrent ones, of the same character by two actors, of an element made
// in the same change, and deletes mixed with inserts in one change. Run from a folder where
// @automerge/automerge resolves, e.g.
//   cp delete_records.mjs ../../../../tests/interop/ && cd ../../../../tests/interop &&
//   node delete_records.mjs OUT_DIR && rm delete_records.mjs
import * as A from '@automerge/automerge';
import fs from 'fs';
import path from 'path';

const out = process.argv[2] || '.';
const empty = (actor) => A.getBackend(A.init()).fork(actor);

const a = empty('aaaa');
const t = a.putObject('_root', 't', '');
a.splice(t, 0, 0, 'hello world');
const l = a.putObject('_root', 'l', []);
for (let i = 0; i < 5; i++) a.insert(l, i, i);
a.put('_root', 'k', 'base');
a.put('_root', 'm', 1);
a.commit(null, 0);

const b = a.fork('bbbb');
a.splice(t, 0, 2, '');   // characters
a.delete(l, 0);          // a list element
a.put(l, 1, 'set');      // a value on an element, deleted below
a.put('_root', 'k', 'from a');
b.put('_root', 'k', 'from b');
a.splice(t, 4, 1, '');   // the same character by both actors
b.splice(t, 6, 1, '');
a.commit(null, 1);
b.commit(null, 2);
a.merge(b);

a.delete(l, 1);          // the set value: its delete names the set op
a.delete('_root', 'k');  // both concurrent values: one delete of two ops
a.delete('_root', 'm');  // a key with one value
const n = a.putObject('_root', 'n', []);
a.insert(n, 0, 'x');
a.insert(n, 1, 'y');
a.delete(n, 0);          // an element made in the same change
a.splice(t, 1, 2, 'ZZ'); // inserts and deletes in one splice
a.commit(null, 3);

const report = {
  text: a.text(t),
  l: a.length(l),
  l1: a.get(l, 1),
  k: a.getAll('_root', 'k'),
  m: a.getAll('_root', 'm'),
  n: a.length(n),
};
fs.writeFileSync(path.join(out, 'delete-records.changes'), Buffer.concat(a.getChanges([])));
fs.writeFileSync(path.join(out, 'delete-records.doc'), a.save());
fs.writeFileSync(path.join(out, 'delete-records.json'), JSON.stringify(report) + '\n');
