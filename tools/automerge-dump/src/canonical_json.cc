#include "automerge_dump/canonical_json.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "automerge_dump/js_number.h"
#include "automerge_dump/json_writer.h"

namespace automerge_dump {
namespace {

using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;
using automerge::ScalarValue;
using automerge::Value;
using automerge::ValueWithId;

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  }
  return out;
}

// "counter@actorhex" split for ordering; lowercase hex orders like the bytes it encodes.
std::pair<std::uint64_t, std::string_view> split_op_id(std::string_view id) {
  const auto at = id.find('@');
  std::uint64_t counter = 0;
  std::from_chars(id.data(), id.data() + std::min(at, id.size()), counter);
  return {counter, at == std::string_view::npos ? std::string_view{} : id.substr(at + 1)};
}

bool op_id_less(const ValueWithId& a, const ValueWithId& b) {
  return split_op_id(a.op_id) < split_op_id(b.op_id);
}

// f64 forms that are not JSON numbers are written as strings.
void write_f64(JsonWriter& w, double value) {
  const std::string text = js_number(value);
  if (text == "NaN" || text == "Infinity" || text == "-Infinity")
    w.string(text);
  else
    w.raw(text);
}

template <class Int>
void write_int(JsonWriter& w, Int value) {
  w.raw(std::to_string(value));
}

void write_tagged(JsonWriter& w, std::string_view tag, auto&& write_inner) {
  w.begin_object();
  w.key(tag);
  write_inner();
  w.end_object();
}

void write_unknown(JsonWriter& w, const automerge::UnknownValue& v) {
  write_tagged(w, "unknown", [&] {
    w.begin_object();
    w.key("type");
    write_int(w, unsigned{v.type_code});
    w.key("bytes");
    w.string(hex(v.bytes));
    w.end_object();
  });
}

void write_scalar(JsonWriter& w, const ScalarValue& value) {
  using T = ScalarValue::Type;
  switch (value.type()) {
    case T::Null:
      return write_tagged(w, "null", [&] { w.raw("null"); });
    case T::Bool:
      return write_tagged(w, "bool", [&] { w.raw(*value.get_if<bool>() ? "true" : "false"); });
    case T::Int:
      return write_tagged(w, "int", [&] { write_int(w, *value.get_if<std::int64_t>()); });
    case T::Uint:
      return write_tagged(w, "uint", [&] { write_int(w, *value.get_if<std::uint64_t>()); });
    case T::F64:
      return write_tagged(w, "f64", [&] { write_f64(w, *value.get_if<double>()); });
    case T::Str:
      return write_tagged(w, "str", [&] { w.string(*value.get_if<std::string>()); });
    case T::Bytes:
      return write_tagged(w, "bytes", [&] { w.string(hex(*value.get_if<automerge::Bytes>())); });
    case T::Counter:
      return write_tagged(w, "counter",
                          [&] { write_int(w, value.get_if<automerge::Counter>()->value); });
    case T::Timestamp:
      return write_tagged(w, "timestamp",
                          [&] { write_int(w, value.get_if<automerge::Timestamp>()->millis); });
    case T::Unknown:
      return write_unknown(w, *value.get_if<automerge::UnknownValue>());
  }
}

// Mark values are untyped in the reference's report, so numbers lose their type here too.
void write_mark_value(JsonWriter& w, const ScalarValue& value) {
  using T = ScalarValue::Type;
  switch (value.type()) {
    case T::Null:
      return w.raw("null");
    case T::Bool:
      return w.raw(*value.get_if<bool>() ? "true" : "false");
    case T::Int:
      return write_int(w, *value.get_if<std::int64_t>());
    case T::Uint:
      return write_int(w, *value.get_if<std::uint64_t>());
    case T::Counter:
      return write_int(w, value.get_if<automerge::Counter>()->value);
    case T::F64:
      return write_f64(w, *value.get_if<double>());
    case T::Str:
      return w.string(*value.get_if<std::string>());
    case T::Bytes:
    case T::Timestamp:
    case T::Unknown:
      return write_scalar(w, value);
  }
}

class CanonicalWriter {
 public:
  CanonicalWriter(const Document& doc, bool pretty) : doc_(doc), w_(pretty) {}

  std::string run() && {
    w_.begin_object();
    w_.key("value");
    write_object(ObjId::root(), ObjType::Map);
    w_.key("heads");
    write_heads();
    w_.key("changes");
    write_changes();
    w_.end_object();
    return std::move(w_).finish();
  }

 private:
  void write_object(const ObjId& obj, ObjType type) {
    switch (type) {
      case ObjType::Map:
        return write_map(obj);
      case ObjType::List:
        return write_list(obj);
      case ObjType::Text:
        return write_text(obj);
    }
  }

  void write_map(const ObjId& obj) {
    auto keys = doc_.keys(obj);
    std::sort(keys.begin(), keys.end());  // byte order of UTF-8 is code point order
    w_.begin_object();
    w_.key("map");
    w_.begin_object();
    for (const auto& key : keys) {
      w_.key(key);
      write_items(obj, key);
    }
    w_.end_object();
    w_.end_object();
  }

  void write_list(const ObjId& obj) {
    const std::size_t n = doc_.length(obj);
    w_.begin_object();
    w_.key("list");
    w_.begin_array();
    for (std::size_t i = 0; i < n; ++i) write_items(obj, i);
    w_.end_array();
    w_.end_object();
  }

  void write_text(const ObjId& obj) {
    auto marks = doc_.marks(obj);
    std::sort(marks.begin(), marks.end(), [](const automerge::Mark& a, const automerge::Mark& b) {
      return std::tie(a.start, a.end, a.name) < std::tie(b.start, b.end, b.name);
    });
    w_.begin_object();
    w_.key("text");
    w_.string(doc_.text(obj));
    w_.key("marks");
    w_.begin_array();
    for (const auto& mark : marks) {
      w_.begin_object();
      w_.key("name");
      w_.string(mark.name);
      w_.key("value");
      write_mark_value(w_, mark.value);
      w_.key("start");
      write_int(w_, mark.start);
      w_.key("end");
      write_int(w_, mark.end);
      w_.end_object();
    }
    w_.end_array();
    w_.end_object();
  }

  // All values of a key or element: the winner, then the others by op id.
  void write_items(const ObjId& obj, const automerge::Prop& prop) {
    auto items = doc_.get_all(obj, prop);
    if (items.size() > 2) std::sort(items.begin() + 1, items.end(), op_id_less);
    w_.begin_array();
    for (const auto& item : items) {
      w_.begin_object();
      w_.key("op");
      w_.string(item.op_id);
      w_.key("v");
      write_value(item.value);
      w_.end_object();
    }
    w_.end_array();
  }

  void write_value(const Value& value) {
    if (value.is_object)
      write_object(value.obj_id, value.obj_type);
    else
      write_scalar(w_, value.scalar);
  }

  void write_heads() {
    std::vector<std::string> heads;
    for (const auto& h : doc_.heads()) heads.push_back(h.hex());
    std::sort(heads.begin(), heads.end());
    w_.begin_array();
    for (const auto& h : heads) w_.string(h);
    w_.end_array();
  }

  void write_changes() {
    auto changes = doc_.changes();
    std::sort(changes.begin(), changes.end(),
              [](const automerge::ChangeInfo& a, const automerge::ChangeInfo& b) {
                return a.hash < b.hash;
              });
    w_.begin_array();
    for (const auto& c : changes) {
      std::vector<std::string> deps;
      for (const auto& d : c.deps) deps.push_back(d.hex());
      std::sort(deps.begin(), deps.end());
      w_.begin_object();
      w_.key("hash");
      w_.string(c.hash.hex());
      w_.key("actor");
      w_.string(c.actor.hex());
      w_.key("seq");
      write_int(w_, c.seq);
      w_.key("start_op");
      write_int(w_, c.start_op);
      w_.key("deps");
      w_.begin_array();
      for (const auto& d : deps) w_.string(d);
      w_.end_array();
      w_.key("time");
      write_int(w_, c.time);
      w_.key("message");
      if (c.message)
        w_.string(*c.message);
      else
        w_.raw("null");
      w_.end_object();
    }
    w_.end_array();
  }

  const Document& doc_;
  JsonWriter w_;
};

}  // namespace

std::string canonical_json(const Document& doc, bool pretty) {
  return CanonicalWriter(doc, pretty).run();
}

}  // namespace automerge_dump
