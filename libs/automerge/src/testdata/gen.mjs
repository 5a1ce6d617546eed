import * as A from '@automerge/automerge';
import fs from 'fs';
let seed = Number(process.argv[2] || 1);
const rnd = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const pick = a => a[Math.floor(rnd() * a.length)];
const actors = ['aa01', 'bb02', 'cc03'];
let docs = actors.map(a => A.init({actor: a}));
docs[0] = A.change(docs[0], {time: 1}, d => { d.m = {}; d.l = []; d.t = 'hello world'; d.c = new A.Counter(1); });
for (let i = 1; i < 3; i++) docs[i] = A.merge(docs[i], docs[0]);
const scalars = () => pick([1, -7, 2.5, true, false, null, new A.RawString('str'), new Uint8Array([1, 2, 3]), new Date(12345), new A.Counter(3), new A.Uint(9), 'txt']);
for (let round = 0; round < 6; round++) {
  for (let i = 0; i < 3; i++) {
    docs[i] = A.change(docs[i], {time: 100 + round, message: rnd() < 0.5 ? 'r' + round : undefined}, d => {
      for (let k = 0; k < 4; k++) {
        const r = rnd();
        if (r < 0.2) d.m[pick(['x', 'y', 'z', 'é'])] = scalars();
        else if (r < 0.35) d.l.insertAt(Math.floor(rnd() * (d.l.length + 1)), scalars());
        else if (r < 0.45 && d.l.length > 0) d.l.deleteAt(Math.floor(rnd() * d.l.length));
        else if (r < 0.65) A.splice(d, ['t'], Math.floor(rnd() * (d.t.length + 1)), rnd() < 0.3 && d.t.length > 0 ? 1 : 0, pick(['a', 'bc', '😀', 'ü']));
        else if (r < 0.75 && d.t.length > 2) { const s = Math.floor(rnd() * (d.t.length - 1)); A.mark(d, ['t'], {start: s, end: s + 1 + Math.floor(rnd() * (d.t.length - s - 1)), expand: pick(['before', 'after', 'both', 'none'])}, pick(['b', 'i']), pick([true, 'v', 3])); }
        else if (r < 0.8 && d.t.length > 2) { A.unmark(d, ['t'], {start: 0, end: 2, expand: 'none'}, 'b'); }
        else if (r < 0.9) d.c.increment(2);
        else d.m.nested = {deep: [1, {x: 'y'}]};
      }
    });
  }
  if (rnd() < 0.7) { const a = Math.floor(rnd() * 3), b = Math.floor(rnd() * 3); if (a !== b) docs[a] = A.merge(docs[a], docs[b]); }
}
let all = A.merge(A.merge(A.clone(docs[0]), docs[1]), docs[2]);
const out = `corpus/s${process.argv[2]}`;
fs.writeFileSync(out + '.doc', A.save(all));
const changes = Buffer.concat(A.getAllChanges(all).map(c => Buffer.from(c)));
fs.writeFileSync(out + '.changes', changes);
// Loading the concatenation applies it as one batch, in the batch order, which a save lists.
fs.writeFileSync(out + '.changes-loaded.doc', A.save(A.load(changes)));
const conflicts = {};
for (const k of ['x', 'y', 'z', 'é']) { const c = A.getConflicts(all.m, k); if (c) conflicts[k] = Object.keys(c).sort(); }
fs.writeFileSync(out + '.json', JSON.stringify({text: all.t.toString(), marks: A.marks(all, ['t']), counter: all.c.value, llen: all.l.length, heads: A.getHeads(all), mkeys: Object.keys(all.m).sort(), conflicts, nchanges: A.getAllChanges(all).length}));
