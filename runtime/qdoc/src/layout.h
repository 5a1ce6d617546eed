#pragma once

// Internal: the stored layout's key names and small typed readers/writers over the CRDT
// document, shared by the model, the mutations, history and the codecs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/qdoc/types.h"

namespace quen::qdoc::layout {

inline constexpr std::string_view kSchemaKey = "schema";
inline constexpr std::string_view kSchemaValue = "qdoc";
inline constexpr std::string_view kSchemaVersionKey = "schema_version";
inline constexpr std::string_view kBody = "body";
inline constexpr std::string_view kHeader = "header";
inline constexpr std::string_view kFooter = "footer";
inline constexpr std::string_view kStyles = "styles";
inline constexpr std::string_view kComments = "comments";
inline constexpr std::string_view kChanges = "changes";
inline constexpr std::string_view kNotes = "notes";
inline constexpr std::string_view kBookmarks = "bookmarks";
inline constexpr std::string_view kFields = "fields";
inline constexpr std::string_view kMeta = "meta";
inline constexpr std::string_view kBlobs = "blobs";
inline constexpr std::string_view kRuns = "runs";

// Keys inside a block map.
inline constexpr std::string_view kOrder = "order";
inline constexpr std::string_view kKind = "kind";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kAttrs = "attrs";

// Mark names that anchor records in text.
inline constexpr std::string_view kCommentMark = "comment";
inline constexpr std::string_view kInsertionMark = "insertion";
inline constexpr std::string_view kDeletionMark = "deletion";
inline constexpr std::string_view kNoteMark = "note";
inline constexpr std::string_view kFieldMark = "field";
// The character that stands for a field or a note marker in text.
inline constexpr std::string_view kPlaceholder = "\xEF\xBF\xBC";  // U+FFFC

std::string_view region_key(Region region);
std::optional<Region> region_from_name(std::string_view name);

automerge::Prop key(std::string_view k);

// A map key made into a prop once, for keys looked up again and again.
struct PropKey {
  explicit PropKey(std::string_view k) : prop(std::string(k)) {}
  automerge::Prop prop;
};

// The child object under a map key when it has the given type.
std::optional<automerge::ObjId> child(const automerge::Document& doc, const automerge::ObjId& obj,
                                      std::string_view k, automerge::ObjType type);
std::optional<automerge::ObjId> child(const automerge::Document& doc, const automerge::ObjId& obj,
                                      const PropKey& k, automerge::ObjType type);
// The child map under a key, created (inside the open transaction) when missing or not a map.
Result<automerge::ObjId> ensure_map(automerge::Document& doc, const automerge::ObjId& obj,
                                    std::string_view k);

std::optional<automerge::ScalarValue> scalar(const automerge::Document& doc,
                                             const automerge::ObjId& obj, const automerge::Prop& p);
// A string value, or the content of a text object stored under the key.
std::optional<std::string> string_at(const automerge::Document& doc, const automerge::ObjId& obj,
                                     std::string_view k);
std::optional<std::string> string_at(const automerge::Document& doc, const automerge::ObjId& obj,
                                     const PropKey& k);
std::optional<std::int64_t> int_at(const automerge::Document& doc, const automerge::ObjId& obj,
                                   std::string_view k);
std::optional<bool> bool_at(const automerge::Document& doc, const automerge::ObjId& obj,
                            std::string_view k);
// Raw bytes of a bytes value, as a std::string.
std::optional<std::string> bytes_at(const automerge::Document& doc, const automerge::ObjId& obj,
                                    std::string_view k);
std::optional<std::string> bytes_at(const automerge::Document& doc, const automerge::ObjId& obj,
                                    const PropKey& k);

// The keys of a block map, made once: every block read looks them up.
struct BlockProps {
  PropKey order{kOrder};
  PropKey kind{kKind};
  PropKey text{kText};
  PropKey attrs{kAttrs};
};
const BlockProps& block_props();

automerge::ScalarValue to_scalar(const AttrValue& value);
// Bool, integers (signed, unsigned that fit, counters), floats and strings; none otherwise.
std::optional<AttrValue> from_scalar(const automerge::ScalarValue& value);

// Every key of a map whose value has the given object type.
std::vector<std::string> keys_of_type(const automerge::Document& doc, const automerge::ObjId& obj,
                                      automerge::ObjType type);

// Converts a CRDT library error to ours.
Error error_of(const automerge::Error& e);
Status status_of(const automerge::Status& s);

}  // namespace quen::qdoc::layout
