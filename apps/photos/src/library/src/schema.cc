#include "schema.h"

#include "doc_access.h"
#include "keys.h"
#include "metadata_index.h"
#include "quen/photos/library.h"

namespace quen::photos {

using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;

std::optional<ObjId> ensure_schema_for(Document& doc, const PhotoLibrary& current) {
  const ObjId root = ObjId::root();
  const automerge::Prop library_key{std::string(keys::kLibrary)};
  auto existing = doc.get(root, library_key);
  if (existing && !(existing->is_object && existing->obj_type == ObjType::Map)) {
    (void)doc.erase(root, library_key);
    existing.reset();
  }
  std::optional<ObjId> library;
  bool migrate = false;
  if (existing) {
    library = existing->obj_id;
  } else {
    auto made = doc.put_object(root, library_key, ObjType::Map);
    if (!made) return std::nullopt;
    library = *made;
    migrate = doc.get(root, automerge::Prop(std::string(keys::kOlderLibrary))).has_value();
  }
  for (auto key : keys::kMaps) (void)access::ensure(doc, *library, key, ObjType::Map);
  for (auto key : keys::kLists) (void)access::ensure(doc, *library, key, ObjType::List);
  if (migrate) {
    // `current` is the older single-key library: move it into the split layout whole.
    write_library_over(doc, library_maps(doc, *library), PhotoLibrary{}, current);
    access::erase(doc, root, keys::kOlderLibrary);
  }
  rebuild_metadata_index(doc, *library, current);
  return library;
}

std::optional<ObjId> ensure_library_schema(Document& doc) {
  return ensure_schema_for(doc, read_library(doc));
}

}  // namespace quen::photos
