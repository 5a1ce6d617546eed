// The photo library's layout, read and written by the reference CRDT library.
//   node photos_layout.cjs INTEROP_DIR write FILE   writes a library in the layout, prints the
//                                                   records it holds as JSON
//   node photos_layout.cjs INTEROP_DIR check FILE   prints the layout of a saved library as JSON
// INTEROP_DIR is the folder whose node_modules holds @automerge/automerge.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { createRequire } = require("node:module");

const [interopDir, mode, file] = process.argv.slice(2);
const A = createRequire(path.join(interopDir, "package.json"))("@automerge/automerge");
// Scalar strings; a plain string would become a collaborative text object.
const S = (s) => new A.ImmutableString(s);

const content = (c) => c.repeat(64);
function image(name, c) {
  return { path: "/pictures/" + name, name, width: 640, height: 480, content: content(c) };
}
const prov = { source: "user", scope: "shared" };

function write() {
  const a = image("a.jpg", "a"), b = image("b.jpg", "b"), c = image("c.jpg", "c");
  const id = (img) => "photos.photo:" + img.content;
  const location = { latitude: 43.5, longitude: -5.25, label: "Quay", provenance: prov };
  let doc = A.change(A.init({ actor: "aa".repeat(16) }), (d) => {
    d.photos_library = {
      photo_order: [S(id(a)), S(id(b)), S(id(c))],
      album_order: [S("photos.album:trip")],
      photo_core: {
        [id(a)]: S(JSON.stringify(a)),
        [id(b)]: S(JSON.stringify(b)),
        [id(c)]: S(JSON.stringify(c)),
      },
      photo_favorite: { [id(a)]: S("true"), [id(b)]: S("false") },
      photo_folder: { [id(a)]: S(JSON.stringify("Trips")), [id(b)]: S("null") },
      photo_people: { [id(a)]: {} },
      photo_tags: { [id(b)]: { sea: true, old: false } },
      photo_captured_at: { [id(a)]: S(JSON.stringify("2024-05-06T07:08:09Z")) },
      photo_location: { [id(b)]: S(JSON.stringify(location)) },
      photo_analysis: {},
      photo_analysis_ocr: {},
      photo_analysis_vision: {},
      albums: { "photos.album:trip": { name: S("Trip"), photo_ids: S(JSON.stringify([id(b), id(a)])) } },
      removed_photos: { [id(c)]: true },
      removed_albums: {},
      photos: {},
      metadata_folders: {}, metadata_people: {}, metadata_tags: {}, metadata_objects: {},
      metadata_pets: {},
    };
  });
  // Two replicas add different people to the same photograph at once.
  let other = A.clone(doc, { actor: "bb".repeat(16) });
  doc = A.change(doc, (d) => { d.photos_library.photo_people[id(a)]["Ann"] = true; });
  other = A.change(other, (d) => { d.photos_library.photo_people[id(a)]["Bea"] = true; });
  doc = A.merge(doc, other);
  fs.writeFileSync(file, A.save(doc));
  const photo = (img, rest) => Object.assign({ id: id(img), image: img, favorite: false,
    folder: null, people: [], tags: [], captured_at: null, location: null, analysis: null }, rest);
  const library = {
    photos: [
      photo(a, { favorite: true, folder: "Trips", people: ["Ann", "Bea"],
                 captured_at: "2024-05-06T07:08:09Z" }),
      photo(b, { tags: ["sea"], location }),
    ],
    albums: [{ id: "photos.album:trip", name: "Trip", photo_ids: [id(b), id(a)] }],
  };
  process.stdout.write(JSON.stringify(library));
}

function check() {
  const doc = A.load(fs.readFileSync(file));
  const lib = doc.photos_library;
  const str = (v) => (v === undefined || v === null ? null : String(v));
  const map = (m) => Object.fromEntries(Object.entries(m || {}).map(([k, v]) => [k, str(v)]));
  const labels = (m) => Object.fromEntries(Object.entries(m || {}).map(([k, v]) =>
    [k, Object.keys(v).filter((label) => v[label] === true).sort()]));
  const out = {
    keys: Object.keys(lib).sort(),
    photo_order: (lib.photo_order || []).map(String),
    album_order: (lib.album_order || []).map(String),
    photo_core: map(lib.photo_core),
    photo_favorite: map(lib.photo_favorite),
    photo_folder: map(lib.photo_folder),
    photo_people: labels(lib.photo_people),
    photo_tags: labels(lib.photo_tags),
    removed_photos: lib.removed_photos,
    albums: Object.fromEntries(Object.entries(lib.albums || {}).map(([k, v]) =>
      [k, { name: str(v.name), photo_ids: str(v.photo_ids) }])),
    metadata_people: map(lib.metadata_people),
  };
  process.stdout.write(JSON.stringify(out));
}

if (mode === "write") write();
else if (mode === "check") check();
else { console.error("mode must be write or check"); process.exit(2); }
