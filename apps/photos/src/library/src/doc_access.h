#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

// Small typed reads of the document that never fail: a value of another type reads as none.
namespace quen::photos::access {

using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;

std::optional<ObjId> child(const Document& doc, const ObjId& obj, std::string_view key,
                           ObjType type);
std::optional<std::string> string_at(const Document& doc, const ObjId& obj, std::string_view key);
std::optional<bool> bool_at(const Document& doc, const ObjId& obj, std::string_view key);
// The string elements of a list, other elements skipped.
std::vector<std::string> strings_of(const Document& doc, const ObjId& list);
// The keys of a map whose value is the boolean true, in key order.
std::vector<std::string> true_keys(const Document& doc, const ObjId& map);

// Put and erase whose failures are ignored: a write goes on with the rest (the caller's commit
// publishes what was written).
void put(Document& doc, const ObjId& obj, std::string_view key, automerge::ScalarValue value);
void erase(Document& doc, const ObjId& obj, std::string_view key);
// Erases only a key that is there, so that nothing is recorded for a key that never was.
void erase_if_present(Document& doc, const ObjId& obj, std::string_view key);
// The map or list under `key`, created when missing or of another kind.
std::optional<ObjId> ensure(Document& doc, const ObjId& obj, std::string_view key, ObjType type);

}  // namespace quen::photos::access
