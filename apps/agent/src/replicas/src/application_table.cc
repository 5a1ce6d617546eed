#include "quen/agent/replicas/application_table.h"

#include <algorithm>

#include "quen/qdoc/model.h"

namespace quen::agent::replicas {
namespace {

bool root_flag_is_true(const automerge::Document& doc, const char* key) {
  auto value = doc.get(automerge::ObjId::root(), std::string(key));
  if (!value || value->is_object) return false;
  const bool* flag = value->scalar.get_if<bool>();
  return flag != nullptr && *flag;
}

bool claims_chat(const automerge::Document& doc) { return root_flag_is_true(doc, "seeded"); }

bool claims_photos(const automerge::Document& doc) {
  auto library = doc.get(automerge::ObjId::root(), std::string("photos_library"));
  if (library && library->is_object && library->obj_type == automerge::ObjType::Map) return true;
  return doc.get(automerge::ObjId::root(), std::string("library")).has_value();
}

}  // namespace

bool claims_word_processor(const automerge::Document& doc) {
  return qdoc::model::open(doc).has_value();
}

ApplicationTable ApplicationTable::standard() {
  return ApplicationTable({
      {std::string(kWordProcessorApp), "the word processor", "word-processor", true,
       claims_word_processor},
      {std::string(kChatApp), "the conversation", "chat", false, claims_chat},
      {std::string(kPhotosApp), "the photo editor", "photos", false, claims_photos},
  });
}

ApplicationTable::ApplicationTable(std::vector<AppEntry> table) {
  for (const auto& entry : table)
    if (!entry.tried_last) ordered_.push_back(entry);
  for (const auto& entry : table)
    if (entry.tried_last) ordered_.push_back(entry);
}

void ApplicationTable::set_claim(std::string_view short_name, ClaimTest claims) {
  for (auto& entry : ordered_)
    if (entry.short_name == short_name) entry.claims = std::move(claims);
}

const AppEntry* ApplicationTable::claimant(const automerge::Document& doc) const {
  for (const auto& entry : ordered_)
    if (entry.claims && entry.claims(doc)) return &entry;
  return nullptr;
}

const AppEntry* ApplicationTable::by_short_name(std::string_view short_name) const {
  auto it = std::find_if(ordered_.begin(), ordered_.end(),
                         [&](const AppEntry& e) { return e.short_name == short_name; });
  return it == ordered_.end() ? nullptr : &*it;
}

const AppEntry* ApplicationTable::by_app_id(std::string_view app_id) const {
  auto it = std::find_if(ordered_.begin(), ordered_.end(),
                         [&](const AppEntry& e) { return e.app_id == app_id; });
  return it == ordered_.end() ? nullptr : &*it;
}

}  // namespace quen::agent::replicas
