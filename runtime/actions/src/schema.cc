#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json_kinds.h"
#include "pattern.h"
#include "quen/actions/args.h"
#include "quen/base/unicode.h"

// The JSON Schema keywords the catalogues use: type, minItems, maxItems, uniqueItems, items,
// minLength, maxLength and pattern. Other keywords are not checked. A keyword whose value is
// malformed is ignored, except a pattern that cannot be run, which refuses the value: an
// unchecked pattern would let anything through.
namespace quen::actions {
namespace {

std::optional<uint64_t> limit(const Json& schema, const char* keyword) {
  auto it = schema.find(keyword);
  if (it == schema.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer() && it->get<int64_t>() >= 0) {
    return static_cast<uint64_t>(it->get<int64_t>());
  }
  if (is_integral(*it) && it->get<double>() >= 0) return static_cast<uint64_t>(it->get<double>());
  return std::nullopt;
}

bool has_type(const Json& value, std::string_view type) {
  if (type == "string") return value.is_string();
  if (type == "integer") return is_integral(value);
  if (type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  if (type == "null") return value.is_null();
  return false;
}

// The earliest item (by position) that equals an earlier one, with that earlier one; sorting
// keeps this O(n log n) for long arrays.
std::optional<std::pair<size_t, size_t>> first_repeat(const Json& array) {
  std::vector<size_t> order(array.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return array[a] < array[b]; });
  std::optional<std::pair<size_t, size_t>> best;
  for (size_t k = 1; k < order.size(); ++k) {
    if (array[order[k - 1]] == array[order[k]]) {
      // Within a run of equal items the first two positions form the pair.
      size_t first = order[k - 1];
      size_t second = order[k];
      if (!best || second < best->second) best = std::make_pair(first, second);
    }
  }
  return best;
}

std::string plural(uint64_t count, std::string_view word) {
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

class Checker {
 public:
  explicit Checker(std::string_view param) : param_(param) {}

  std::expected<void, ArgError> check(const Json& schema, const Json& value,
                                      const std::string& subject) {
    if (schema.is_boolean()) {
      if (schema.get<bool>()) return {};
      return refuse(fmt::format("{} is not allowed", subject));
    }
    if (!schema.is_object()) return {};
    if (auto status = check_type(schema, value, subject); !status) return status;
    if (value.is_string()) {
      if (auto status = check_string(schema, value.get_ref<const std::string&>(), subject);
          !status) {
        return status;
      }
    }
    if (value.is_array()) return check_array(schema, value, subject);
    return {};
  }

 private:
  std::expected<void, ArgError> refuse(std::string message) const {
    return std::unexpected(ArgError{std::string(param_), std::move(message)});
  }

  std::expected<void, ArgError> check_type(const Json& schema, const Json& value,
                                           const std::string& subject) {
    auto it = schema.find("type");
    if (it == schema.end()) return {};
    std::vector<std::string> types;
    if (it->is_string()) {
      types.push_back(it->get<std::string>());
    } else if (it->is_array()) {
      for (const auto& t : *it) {
        if (t.is_string()) types.push_back(t.get<std::string>());
      }
    }
    if (types.empty()) return {};
    for (const auto& type : types) {
      if (has_type(value, type)) return {};
    }
    if (types.size() == 1) {
      return refuse(
          fmt::format("{} must be of type {}, not {}", subject, types[0], given_as(value)));
    }
    return refuse(fmt::format("{} must be of one of the types {}, not {}", subject,
                              fmt::join(types, ", "), given_as(value)));
  }

  std::expected<void, ArgError> check_string(const Json& schema, const std::string& text,
                                             const std::string& subject) {
    uint64_t length = unicode::scalar_count(text);
    if (auto min = limit(schema, "minLength"); min && length < *min) {
      return refuse(fmt::format("{} must be at least {} long", subject, plural(*min, "character")));
    }
    if (auto max = limit(schema, "maxLength"); max && length > *max) {
      return refuse(fmt::format("{} must be at most {} long", subject, plural(*max, "character")));
    }
    auto it = schema.find("pattern");
    if (it != schema.end() && it->is_string()) {
      const auto& pattern = it->get_ref<const std::string&>();
      auto matched = pattern_matches(pattern, text);
      if (!matched) {
        return refuse(fmt::format("{} cannot be checked against the pattern `{}`: {}", subject,
                                  pattern, matched.error().message()));
      }
      if (!*matched) {
        return refuse(fmt::format("{} must match the pattern `{}`", subject, pattern));
      }
    }
    return {};
  }

  std::expected<void, ArgError> check_array(const Json& schema, const Json& value,
                                            const std::string& subject) {
    if (auto min = limit(schema, "minItems"); min && value.size() < *min) {
      return refuse(fmt::format("{} must have at least {}", subject, plural(*min, "item")));
    }
    if (auto max = limit(schema, "maxItems"); max && value.size() > *max) {
      return refuse(fmt::format("{} must have at most {}", subject, plural(*max, "item")));
    }
    auto unique = schema.find("uniqueItems");
    if (unique != schema.end() && unique->is_boolean() && unique->get<bool>()) {
      if (auto repeat = first_repeat(value)) {
        return refuse(fmt::format("{} must not repeat an item: item {} repeats item {}", subject,
                                  repeat->second + 1, repeat->first + 1));
      }
    }
    auto items = schema.find("items");
    if (items == schema.end()) return {};
    for (size_t i = 0; i < value.size(); ++i) {
      const Json* item_schema = nullptr;
      if (items->is_array()) {
        if (i < items->size()) item_schema = &(*items)[i];
      } else {
        item_schema = &*items;
      }
      if (item_schema == nullptr) continue;
      auto status = check(*item_schema, value[i], fmt::format("item {} of {}", i + 1, subject));
      if (!status) return status;
    }
    return {};
  }

  std::string_view param_;
};

}  // namespace

std::expected<void, ArgError> check_schema(std::string_view param, const Json& schema,
                                           const Json& value) {
  return Checker(param).check(schema, value, fmt::format("the argument `{}`", param));
}

}  // namespace quen::actions
