// Writes shared-ops.*: a history whose ops have more than one successor or predecessor, made by
// the reference library. Run from a folder where @automerge/automerge resolves, e.g.
//   cp shared_ops.mjs ../../../../tests/interop/ && cd ../../../../tests/interop &&
//   node shared_ops.mjs OUT_DIR && rm shared_ops.mjs
import * as A from '@automerge/automerge';
import fs from 'fs';
import path from 'path';

const out = process.argv[2] || '.';
const empty = (actor) => A.getBackend(A.init()).fork(actor);

const a = empty('aaaa');
const t = a.putObject('_root', 't', '');
a.splice(t, 0, 0, 'hello world');
const l = a.putObject('_root', 'l', []);
a.insert(l, 0, 1);
a.insert(l, 1, 2);
const m = a.insertObject(l, 1, {});  // an object made by an op that inserts
a.put(m, 'x', 1);
const inner = a.insertObject(l, 0, []);
a.insert(inner, 0, 'deep');
a.put('_root', 'c', 10, 'counter');
a.put('_root', 'k', 'base');
a.mark(t, { start: 0, end: 5, expand: 'both' }, 'bold', true);
a.commit(null, 0);

// Both actors delete the same characters and the same list element, overwrite the same key
// and element, and increment the same counter.
const b = a.fork('bbbb');
a.splice(t, 2, 3, '');
b.splice(t, 1, 3, '');
a.delete(l, 3);
b.delete(l, 3);
a.put('_root', 'k', 'from a');
b.put('_root', 'k', 'from b');
a.put(l, 1, 'a1');
b.put(l, 1, 'b1');
a.increment('_root', 'c', 2);
b.increment('_root', 'c', 3);
b.mark(t, { start: 0, end: 3, expand: 'none' }, 'italic', 'x');
a.commit(null, 1);
b.commit(null, 2);
a.merge(b);

// Overwrites of the conflicts: each op names two predecessors.
a.put('_root', 'k', 'both');
a.put(l, 1, 'both');
a.increment('_root', 'c', 5);
a.commit(null, 3);

const report = {
  text: a.text(t),
  marks: a.marks(t),
  k: a.getAll('_root', 'k'),
  c: a.getAll('_root', 'c'),
  l: a.length(l),
  l1: a.getAll(l, 1),
};
fs.writeFileSync(path.join(out, 'shared-ops.changes'), Buffer.concat(a.getChanges([])));
fs.writeFileSync(path.join(out, 'shared-ops.doc'), a.save());
fs.writeFileSync(path.join(out, 'shared-ops.json'), JSON.stringify(report) + '\n');
