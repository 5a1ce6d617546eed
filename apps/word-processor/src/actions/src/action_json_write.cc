#include <variant>

#include "fields.h"
#include "json_text_writer.h"
#include "overloaded.h"
#include "quen/actions/record_json.h"
#include "quen/wp/action_json.h"

namespace quen::wp {
namespace {

namespace record = actions::record;

Json value_json(const std::string& v) { return Json(v); }
Json value_json(uint64_t v) { return Json(v); }
Json value_json(int64_t v) { return Json(v); }
Json value_json(uint8_t v) { return Json(static_cast<uint64_t>(v)); }
Json value_json(double v) { return record::f64(v); }
Json value_json(bool v) { return Json(v); }
Json value_json(Region v) { return to_json(v); }
Json value_json(const MarkValue& v) { return to_json(v); }
Json value_json(const AttrValue& v) { return to_json(v); }
Json value_json(const TableEdit& v) { return to_json(v); }
Json value_json(const Span& v) { return to_json(v); }
Json value_json(const MarkSpan& v) { return to_json(v); }
Json value_json(const ClipBlock& v) { return to_json(v); }
Json value_json(const TocTarget& v) { return to_json(v); }

template <typename T>
Json value_json(const std::optional<T>& v) {
  return v ? value_json(*v) : Json(nullptr);
}

template <typename T>
Json value_json(const std::vector<T>& v) {
  Json out = Json::array();
  for (const auto& item : v) out.push_back(value_json(item));
  return out;
}

template <typename S>
Json struct_json(const S& value) {
  Json out = Json::object();
  fields::visit(value, [&](std::string_view name, const auto& member, bool) {
    out[std::string(name)] = value_json(member);
  });
  return out;
}

// A variant with fields is {"Name": {fields}}; one without is "Name".
template <typename Variant>
Json tagged_json(const Variant& value, const std::string_view* names) {
  return std::visit(
      [&](const auto& alternative) -> Json {
        std::string_view name = names[value.index()];
        Json body = struct_json(alternative);
        if (body.empty()) return Json(std::string(name));
        return record::variant(name, std::move(body));
      },
      value);
}

}  // namespace

Json to_json(Region value) { return Json(std::string(region_name(value))); }

Json to_json(const MarkValue& value) {
  return std::visit(Overloaded{
                        [](bool v) { return record::variant("Bool", Json(v)); },
                        [](int64_t v) { return record::variant("Int", Json(v)); },
                        [](const std::string& v) { return record::variant("Str", Json(v)); },
                    },
                    value.value);
}

Json to_json(const AttrValue& value) {
  return std::visit(Overloaded{
                        [](bool v) { return record::variant("Bool", Json(v)); },
                        [](int64_t v) { return record::variant("Int", Json(v)); },
                        [](double v) { return record::variant("Float", record::f64(v)); },
                        [](const std::string& v) { return record::variant("Str", Json(v)); },
                    },
                    value.value);
}

Json to_json(const Span& value) { return struct_json(value); }
Json to_json(const MarkSpan& value) { return struct_json(value); }
Json to_json(const ClipBlock& value) { return struct_json(value); }
Json to_json(const TocTarget& value) { return struct_json(value); }
Json to_json(const TableEdit& value) { return tagged_json(value.value, fields::kTableEditNames); }
Json to_json(const WordProcessorAction& value) {
  return tagged_json(value.value, kWordProcessorActionNames);
}
Json to_json(const WordProcessorOperation& value) {
  return tagged_json(value.value, kWordProcessorOperationNames);
}

std::string write_json(const WordProcessorAction& value) {
  std::string out;
  detail::append_json(out, value);
  return out;
}

std::string write_json(const WordProcessorOperation& value) {
  std::string out;
  detail::append_json(out, value);
  return out;
}

}  // namespace quen::wp
