// An op keeps four bytes of its value itself and anything wider beside the op table: values at
// the edges of the two, in maps, lists and text, must save, load, apply and read back exactly
// as the reference library writes them, and taking ops back (a rolled back transaction, a
// refused change) must leave the values that stay as they were.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "automerge/automerge.h"
#include "change.h"
#include "chunk.h"
#include "reference_fixture.h"

namespace automerge {
namespace {

using fixtures::read_reference_fixture;

using detail::as_view;

const ObjId kSlotRoot = ObjId::root();

std::span<const std::uint8_t> slot_span(const Bytes& b) { return {b.data(), b.size()}; }

Bytes numbered_bytes(std::size_t n) {
  Bytes b;
  for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(0xf0 + i));
  return b;
}

// The values testdata/wide_values.mjs sets, in its order.
std::vector<ScalarValue> edge_values() {
  return {
      ScalarValue(),
      ScalarValue(true),
      ScalarValue(false),
      ScalarValue(std::int64_t{0}),
      ScalarValue(std::int64_t{-1}),
      ScalarValue(std::int64_t{INT32_MAX}),
      ScalarValue(std::int64_t{INT32_MIN}),
      ScalarValue(std::int64_t{INT32_MAX} + 1),
      ScalarValue(std::int64_t{INT32_MIN} - 1),
      ScalarValue(std::int64_t{INT64_MAX}),
      ScalarValue(std::int64_t{INT64_MIN}),
      ScalarValue(std::uint64_t{0}),
      ScalarValue(std::uint64_t{UINT32_MAX}),
      ScalarValue(std::uint64_t{UINT32_MAX} + 1),
      ScalarValue(std::uint64_t{UINT64_MAX}),
      ScalarValue(1.0),
      ScalarValue(0.5),
      ScalarValue(-0.0),
      ScalarValue(std::numeric_limits<double>::quiet_NaN()),
      ScalarValue(-std::numeric_limits<double>::infinity()),
      ScalarValue(Counter{INT32_MAX}),
      ScalarValue(Counter{INT32_MIN}),
      ScalarValue(Counter{std::int64_t{INT32_MAX} + 1}),
      ScalarValue(Counter{-(std::int64_t{1} << 40)}),
      ScalarValue(Timestamp{INT32_MAX}),
      ScalarValue(Timestamp{std::int64_t{INT32_MIN} - 1}),
      ScalarValue(Timestamp{1700000000000}),
      ScalarValue(""),
      ScalarValue("abcd"),
      ScalarValue("abcde"),
      ScalarValue("abcdefgh"),
      ScalarValue("abcdefghi"),
      ScalarValue("\xF0\x9F\x98\x80"),                   // one four-byte character
      ScalarValue("\xC3\xA9\xF0\x9F\x98\x80"),           // six bytes
      ScalarValue("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"),   // eight bytes
      ScalarValue("a\xF0\x9F\x98\x80\xF0\x9F\x98\x80"),  // nine bytes
      ScalarValue(numbered_bytes(0)),
      ScalarValue(numbered_bytes(4)),
      ScalarValue(numbered_bytes(5)),
      ScalarValue(numbered_bytes(8)),
      ScalarValue(numbered_bytes(9)),
  };
}

const char* const kEdgeText = "a\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
const std::vector<std::int64_t> kIncrements = {1, 1, (std::int64_t{1} << 32) + 1,
                                               -(std::int64_t{1} << 33), 7};

// A saved document with its DEFLATE-compressed columns inflated: a document saved here and the
// reference's save of the same history must agree in every byte but the compressed streams,
// which another compressor writes otherwise (and equally validly).
std::string inflated_document(const Bytes& saved) {
  const auto chunk = detail::parse_chunk(as_view(saved));
  if (!chunk) return "not a chunk: " + chunk.error().message;
  detail::Reader r(chunk->body);
  const std::uint8_t* start = r.pos();
  for (auto n = r.uleb(); n > 0 && r.ok(); --n) r.prefixed();  // actors
  r.take(r.uleb() * 32);                                       // heads
  std::string out(reinterpret_cast<const char*>(start), static_cast<std::size_t>(r.pos() - start));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> layout;  // spec, length
  for (int section = 0; section < 2; ++section) {
    const auto columns = r.uleb();
    out += "|section of " + std::to_string(columns);
    for (auto n = columns; n > 0 && r.ok(); --n) {
      const auto spec = r.uleb();
      layout.emplace_back(spec, r.uleb());
    }
  }
  for (const auto& [spec, len] : layout) {
    const std::string_view data = r.take(len);
    out += "|column " + std::to_string(spec) + ":";
    if (spec & detail::kDeflateBit) {
      const auto plain = detail::inflate_raw(data, std::size_t{1} << 20);
      if (!plain) return "bad column: " + plain.error().message;
      out += as_view(*plain);
    } else {
      out += data;
    }
  }
  out += "|rest:";
  out += r.take(r.remaining());
  return r.ok() ? out : "malformed: " + r.error().message;
}

std::string slot_key(std::size_t i) { return (i < 10 ? "v0" : "v") + std::to_string(i); }

// Doubles compare by their bits (NaN, -0.0); everything else as values do.
bool same_scalar(const ScalarValue& a, const ScalarValue& b) {
  const double* x = a.get_if<double>();
  const double* y = b.get_if<double>();
  if (x && y) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*y);
  return a == b;
}

// What a reader sees once every change of wide_values.mjs is in (the overwrites included).
void expect_edge_values(const Document& doc, const std::string& route) {
  SCOPED_TRACE(route);
  std::vector<ScalarValue> in_map = edge_values(), in_list = edge_values();
  in_map[9] = ScalarValue(std::int64_t{5});
  in_map[3] = ScalarValue(std::int64_t{1} << 52);
  in_list[29] = ScalarValue("xy");
  in_list[27] = ScalarValue("wxyzw");
  const auto list = doc.get(kSlotRoot, std::string("list"));
  ASSERT_TRUE(list && list->is_object);
  ASSERT_EQ(doc.length(list->obj_id), in_list.size());
  for (std::size_t i = 0; i < in_map.size(); ++i) {
    const auto m = doc.get(kSlotRoot, slot_key(i));
    ASSERT_TRUE(m) << slot_key(i);
    EXPECT_TRUE(same_scalar(m->scalar, in_map[i]))
        << slot_key(i) << ": " << m->scalar.to_string() << " != " << in_map[i].to_string();
    const auto l = doc.get(list->obj_id, i);
    ASSERT_TRUE(l) << i;
    EXPECT_TRUE(same_scalar(l->scalar, in_list[i]))
        << "list " << i << ": " << l->scalar.to_string() << " != " << in_list[i].to_string();
  }
  const auto text = doc.get(kSlotRoot, std::string("text"));
  ASSERT_TRUE(text && text->is_object);
  EXPECT_EQ(doc.text(text->obj_id), kEdgeText);
  // What the reference reported (testdata/wide-values.json).
  EXPECT_EQ(doc.get(kSlotRoot, std::string("wide"))->scalar, ScalarValue(Counter{1095216660490}));
  EXPECT_EQ(doc.get(kSlotRoot, std::string("grow"))->scalar, ScalarValue(Counter{-2147483640}));
}

// The edits of wide_values.mjs, made here.
Document edge_values_doc() {
  Document a(*ActorId::from_hex("aaaa"));
  const auto values = edge_values();
  const ObjId list = *a.put_object(kSlotRoot, std::string("list"), ObjType::List);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE(a.put(kSlotRoot, slot_key(i), values[i]));
    EXPECT_TRUE(a.insert(list, i, values[i]));
  }
  const ObjId text = *a.put_object(kSlotRoot, std::string("text"), ObjType::Text);
  EXPECT_TRUE(a.splice_text(text, 0, 0, kEdgeText));
  a.commit({std::nullopt, 1});
  EXPECT_TRUE(a.put(kSlotRoot, std::string("wide"), Counter{std::int64_t{1} << 40}));
  EXPECT_TRUE(a.put(kSlotRoot, std::string("grow"), Counter{2147483646}));
  a.commit({std::nullopt, 2});
  for (std::size_t i = 0; i < kIncrements.size(); ++i) {
    EXPECT_TRUE(a.increment(kSlotRoot, std::string("wide"), kIncrements[i]));
    EXPECT_TRUE(a.increment(kSlotRoot, std::string("grow"), kIncrements[i]));
    a.commit({std::nullopt, static_cast<std::int64_t>(3 + i)});
  }
  EXPECT_TRUE(a.put(kSlotRoot, std::string("v09"), std::int64_t{5}));
  EXPECT_TRUE(a.put(kSlotRoot, std::string("v03"), std::int64_t{1} << 52));
  EXPECT_TRUE(a.put(list, std::size_t{29}, "xy"));
  EXPECT_TRUE(a.put(list, std::size_t{27}, "wxyzw"));
  a.commit({std::nullopt, 8});
  return a;
}

TEST(ValueSlot, EdgeValuesSaveApplyAndReadBackAsTheReferenceWritesThem) {
  const Bytes ref_doc = read_reference_fixture("wide-values.doc");
  const Bytes ref_changes = read_reference_fixture("wide-values.changes");

  Document made = edge_values_doc();
  expect_edge_values(made, "made here");
  const Bytes changes = made.save_incremental();
  EXPECT_EQ(changes, ref_changes) << "change chunks";
  EXPECT_EQ(inflated_document(made.save()), inflated_document(ref_doc)) << "saved document";

  auto loaded = Document::load(slot_span(ref_doc));
  ASSERT_TRUE(loaded) << loaded.error().message;
  expect_edge_values(*loaded, "the reference's document loaded");
  EXPECT_EQ(loaded->save(), ref_doc);

  Document applied;
  ASSERT_TRUE(applied.apply_changes(slot_span(ref_changes)));
  expect_edge_values(applied, "the reference's changes applied");
  EXPECT_EQ(inflated_document(applied.save()), inflated_document(ref_doc));

  // One change at a time; each change chunk as the documents rebuild it.
  Document one_by_one;
  for (std::string_view rest = as_view(ref_changes); !rest.empty();) {
    const auto chunk = detail::parse_chunk(rest);
    ASSERT_TRUE(chunk);
    ASSERT_TRUE(
        one_by_one.apply_changes(slot_span(Bytes(chunk->whole.begin(), chunk->whole.end()))));
    rest.remove_prefix(chunk->whole.size());
  }
  expect_edge_values(one_by_one, "applied one change at a time");
  EXPECT_EQ(inflated_document(one_by_one.save()), inflated_document(ref_doc));
  for (const auto& head : loaded->heads())
    EXPECT_EQ(one_by_one.change_bytes(head), loaded->change_bytes(head));
}

// Ops taken back take their values with them; the values of the ops that stay, inline or
// beside the table, must read and save as before, and values written later land right.
TEST(ValueSlot, TakenBackOpsLeaveTheValuesThatStay) {
  const Bytes ref_doc = read_reference_fixture("wide-values.doc");
  auto doc = Document::load(slot_span(ref_doc));
  ASSERT_TRUE(doc);
  const ObjId list = doc->get(kSlotRoot, std::string("list"))->obj_id;
  const auto values = edge_values();

  // A transaction writing every kind of value, rolled back.
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(doc->put(kSlotRoot, "new" + slot_key(i), values[i]));
    ASSERT_TRUE(doc->put(kSlotRoot, slot_key(i), values[values.size() - 1 - i]));
    ASSERT_TRUE(doc->insert(list, i, values[i]));
  }
  ASSERT_TRUE(doc->increment(kSlotRoot, std::string("grow"), std::int64_t{1} << 40));
  EXPECT_GT(doc->rollback(), 0u);
  expect_edge_values(*doc, "after a rollback");
  EXPECT_EQ(doc->save(), ref_doc);

  // A change from elsewhere that writes wide values and then names an unknown predecessor is
  // refused after its values were read; the same change without the fault goes in.
  Document other = doc->fork(*ActorId::from_hex("bbbb"));
  for (std::size_t i = 0; i < values.size(); ++i)
    ASSERT_TRUE(other.put(kSlotRoot, "other" + slot_key(i), values[i]));
  ASSERT_TRUE(other.put(kSlotRoot, std::string("last"), std::int64_t{1} << 60));
  const ChangeHash hash = *other.commit({std::nullopt, 9});
  const Bytes good = *other.change_bytes(hash);
  auto decoded = detail::decode_change_body(detail::parse_chunk(as_view(good))->body);
  ASSERT_TRUE(decoded);
  detail::StoredChange broken = *decoded;
  broken.ops.back().pred.push_back({broken.start_op + broken.ops.size() + 5, 0});
  const Bytes bad = detail::make_chunk(detail::ChunkType::Change,
                                       as_view(detail::encode_change_body(broken)), nullptr);
  EXPECT_FALSE(doc->apply_changes(slot_span(bad)));
  expect_edge_values(*doc, "after a refused change");
  EXPECT_EQ(doc->save(), ref_doc);

  ASSERT_TRUE(doc->apply_changes(slot_span(good)));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto v = doc->get(kSlotRoot, "other" + slot_key(i));
    ASSERT_TRUE(v);
    EXPECT_TRUE(same_scalar(v->scalar, values[i])) << i << ": " << v->scalar.to_string();
  }
  EXPECT_EQ(doc->get(kSlotRoot, std::string("last"))->scalar, ScalarValue(std::int64_t{1} << 60));
  expect_edge_values(*doc, "after the change went in");
  EXPECT_EQ(doc->save(), other.save());
}

// Values of a type this library does not know keep their type code and bytes, whatever their
// length, through saves, loads, change chunks and rollbacks.
TEST(ValueSlot, UnknownValueTypesKeepTheirBytes) {
  const std::vector<UnknownValue> unknown = {
      {10, {}}, {11, numbered_bytes(3)}, {12, numbered_bytes(5)}, {15, numbered_bytes(9)}};
  Document a(*ActorId::from_hex("cccc"));
  const ObjId list = *a.put_object(kSlotRoot, std::string("list"), ObjType::List);
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    ASSERT_TRUE(a.put(kSlotRoot, slot_key(i), unknown[i]));
    ASSERT_TRUE(a.insert(list, i, unknown[i]));
  }
  a.commit({std::nullopt, 1});
  const Bytes saved = a.save();
  ASSERT_TRUE(a.put(kSlotRoot, std::string("more"), unknown.back()));
  a.rollback();
  EXPECT_EQ(a.save(), saved);

  auto loaded = Document::load(slot_span(saved));
  ASSERT_TRUE(loaded) << loaded.error().message;
  Document applied;
  ASSERT_TRUE(applied.apply_changes(slot_span(*a.change_bytes(a.heads().at(0)))));
  for (Document* d : {&a, &*loaded, &applied}) {
    for (std::size_t i = 0; i < unknown.size(); ++i) {
      EXPECT_EQ(d->get(kSlotRoot, slot_key(i))->scalar, ScalarValue(unknown[i])) << i;
      EXPECT_EQ(d->get(list, i)->scalar, ScalarValue(unknown[i])) << i;
    }
    EXPECT_EQ(d->save(), saved);
  }
}

}  // namespace
}  // namespace automerge
