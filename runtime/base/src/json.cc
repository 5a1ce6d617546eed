#include "quen/base/json.h"

#include <set>
#include <vector>

namespace quen {
namespace {

// Watches the parser's events and remembers the first object member seen twice.
class DuplicateWatcher {
 public:
  std::optional<std::string> duplicate;

  bool on_event(int depth, Json::parse_event_t event, const Json& parsed) {
    (void)depth;
    switch (event) {
      case Json::parse_event_t::object_start:
        keys_.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys_.empty()) keys_.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!keys_.empty() && !keys_.back().insert(parsed.get<std::string>()).second &&
            !duplicate) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  }

 private:
  std::vector<std::set<std::string>> keys_;
};

}  // namespace

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return fail("malformed JSON: {}", e.what());
  }
}

Result<Json> parse_json_strict(std::string_view text) {
  DuplicateWatcher watcher;
  try {
    Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
      return watcher.on_event(depth, event, parsed);
    };
    auto value = Json::parse(text.begin(), text.end(), callback);
    if (watcher.duplicate) return fail("duplicate member `{}`", *watcher.duplicate);
    return value;
  } catch (const Json::exception& e) {
    return fail("malformed JSON: {}", e.what());
  }
}

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> json_string(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<uint64_t> json_u64(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

std::optional<bool> json_bool(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace quen
