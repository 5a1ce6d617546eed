// Bytes and hashes against the reference library: fixtures in testdata/ were written by the
// reference (see testdata/README.md), the change below was probed from it in Node.
#include <gtest/gtest.h>

#include <cstring>

#include "automerge/automerge.h"
#include "change.h"
#include "chunk.h"
#include "reference_fixture.h"

namespace automerge {
namespace {

using fixtures::read_reference_fixture;

Bytes unhex(std::string_view h) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return b;
}

ObjId child(const Document& d, const ObjId& obj, const std::string& key) {
  return d.get(obj, key)->obj_id;
}

// Probed with: A.change(A.init({actor:'aaaa'}), {message:'hi', time:1700000000},
//   x => { x.a = 1; x.t = "héllo😀"; }) and A.getLastLocalChange.
constexpr std::string_view kFirstChange =
    "856f4a83c5e43dcd015b0002aaaa010180e2cfaa06026869000a01040204110413071507340242055609570b700200"
    "02060000020602"
    "0003050000027e000304017e01610174000602067e010406017c1400162603167f460168c3a96c6c6ff09f9880080"
    "0";

TEST(Format, LocalChangeHasTheReferenceBytesAndHash) {
  Document d(*ActorId::from_hex("aaaa"));
  ASSERT_TRUE(d.put(ObjId::root(), std::string("a"), 1));
  auto t = d.put_object(ObjId::root(), std::string("t"), ObjType::Text);
  ASSERT_TRUE(t);
  ASSERT_TRUE(d.splice_text(*t, 0, 0, "héllo😀"));
  auto hash = d.commit({.message = "hi", .time = 1700000000});
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->hex(), "c5e43dcd8f42daf34df5ebcb30e4ad6176a3b04bf730c520fe695d759a2bbb69");
  EXPECT_EQ(*d.change_bytes(*hash), unhex(kFirstChange));
}

// A splice that replaces elements emits its inserts before its deletes. Each case builds its
// object in a first change (time 1), then splices 2 elements at index 1 for 2 new ones (time 2);
// the expected change was probed from the reference in Node with the same edits and
// getLastLocalChange: the new elements get the first op ids of the change (the first one placed
// after "a", or after the mark start that expands to the left), the deletes of 3@aa and 4@aa
// the last ones.
TEST(Format, SpliceInsertsBeforeItDeletes) {
  struct Case {
    const char* name;
    ObjType type;
    bool bold_mark;  // a mark over [1, 3) that expands both ways
    const char* first_insert;
    const char* second_insert;
    std::string_view hash;
    std::string_view change;
  };
  const Case cases[] = {
      {"text", ObjType::Text, false, "8@aa", "9@aa",
       "04aede21ae8215004e685ec73666c05b74c38d7987aa6c6586f895f24f02f898",
       "856f4a8304aede21016001fffeaddde641367870c8ce0eaaa3f51af135a8eb553bfa5a421f940fc2d0062b01aa"
       "02080200000b010202021102130534034204560457027004710273030400040104007c02067b01000202020102"
       "030216020058590200020102007e0301"},
      {"list", ObjType::List, false, "7@aa", "8@aa",
       "b5cf2aca952f90b6a59783c7cc87af24b1a3b28b21902d27e579523917c7abc2",
       "856f4a83b5cf2aca0160019d2fd04d2d4da48d62d1acff8a26e12e2984b528437aba622c56016f70133e4501aa"
       "02070200000b010202021102130534034204560457027004710273030400040104007c02057c01000202020102"
       "03021402000a0b0200020102007e0301"},
      {"text under a mark", ObjType::Text, true, "10@aa", "11@aa",
       "157e71e9ea8914f8db7270aad801c66c6a21c86ff2a3d047672c3076961b9b0d",
       "856f4a83157e71e90160010c3a6904cbcc215018472bffd292417c71661fa65c686cf23f04f74ea8f722ad01aa"
       "020a0200000b010202021102130534034204560457027004710273030400040104007c08027901000202020102"
       "030216020058590200020102007e0301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document d(*ActorId::from_hex("aa"));
    bool text = c.type == ObjType::Text;
    auto obj = d.put_object(ObjId::root(), std::string(text ? "t" : "l"), c.type);
    ASSERT_TRUE(obj);
    if (text) {
      ASSERT_TRUE(d.splice_text(*obj, 0, 0, "abcdef"));
    } else {
      const std::vector<ScalarValue> items{1, 2, 3, 4, 5};
      ASSERT_TRUE(d.splice(*obj, 0, 0, items));
    }
    if (c.bold_mark) {
      ASSERT_TRUE(d.mark(*obj, Mark{1, 3, "bold", true}, Expand::Both));
    }
    ASSERT_TRUE(d.commit({.time = 1}));

    if (text) {
      ASSERT_TRUE(d.splice_text(*obj, 1, 2, "XY"));
      EXPECT_EQ(d.text(*obj), "aXYdef");
    } else {
      const std::vector<ScalarValue> items{10, 11};
      ASSERT_TRUE(d.splice(*obj, 1, 2, items));
      EXPECT_EQ(d.list_items(*obj).size(), 5u);
    }
    EXPECT_EQ(d.get_all(*obj, std::size_t{1})[0].op_id, c.first_insert);
    EXPECT_EQ(d.get_all(*obj, std::size_t{2})[0].op_id, c.second_insert);
    if (c.bold_mark) {
      EXPECT_EQ(d.marks(*obj), (std::vector<Mark>{{1, 3, "bold", true}}));
    }
    auto hash = d.commit({.time = 2});
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->hex(), c.hash);
    EXPECT_EQ(*d.change_bytes(*hash), unhex(c.change));
  }
}

TEST(Format, ReferenceSavesLoadAndSaveBackIdentically) {
  for (std::string name : {"s1", "s2"}) {
    SCOPED_TRACE(name);
    Bytes saved = read_reference_fixture(name + ".doc");
    Bytes changes = read_reference_fixture(name + ".changes");
    ASSERT_FALSE(saved.empty());
    auto doc = Document::load(saved);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->save(), saved);

    // The same history loaded from its change chunks: one batch, applied in the batch order,
    // which the save lists (the reference's save of the same load).
    auto replayed = Document::load(changes);
    ASSERT_TRUE(replayed) << replayed.error().message;
    EXPECT_EQ(replayed->heads(), doc->heads());
    EXPECT_EQ(replayed->save(), read_reference_fixture(name + ".changes-loaded.doc"));

    // Change chunks rebuilt from the document equal the reference's.
    Bytes rebuilt;
    for (auto& c : doc->changes()) {
      auto b = *doc->change_bytes(c.hash);
      rebuilt.insert(rebuilt.end(), b.begin(), b.end());
    }
    EXPECT_EQ(rebuilt, changes);
  }
}

// The reference's DEFLATE streams come from another compressor; a loaded document keeps them
// so saving it unchanged gives back its bytes. Built from the change, the document holds the
// same columns and loads back to the same text.
TEST(Format, CompressedColumnsRoundTrip) {
  Bytes saved = read_reference_fixture("big.doc");
  auto doc = Document::load(saved);
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(doc->save(), saved);
  auto replayed = Document::load(read_reference_fixture("big.change"));
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->heads(), doc->heads());
  auto resaved = Document::load(replayed->save());
  ASSERT_TRUE(resaved);
  auto t = child(*resaved, ObjId::root(), "t");
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "lorem ipsum dolor ";
  EXPECT_EQ(resaved->text(t), expected);
  EXPECT_EQ(*doc->change_bytes(doc->heads()[0]), read_reference_fixture("big.change"));
}

TEST(Format, ReferenceDocumentValues) {
  // Values the reference reported for s1 (testdata/s1.json), marks converted to scalar values.
  auto doc = Document::load(read_reference_fixture("s1.doc"));
  ASSERT_TRUE(doc);
  auto t = child(*doc, ObjId::root(), "t");
  EXPECT_EQ(doc->text(t), "ühellüaa büworl😀a");
  EXPECT_EQ(doc->marks(t),
            (std::vector<Mark>{
                {2, 16, "b", true}, {16, 17, "b", "v"}, {3, 13, "i", "v"}, {14, 15, "i", true}}));
  EXPECT_EQ(doc->get(ObjId::root(), std::string("c"))->scalar, ScalarValue(Counter{17}));
  EXPECT_EQ(doc->length(child(*doc, ObjId::root(), "l")), 4u);
  std::vector<std::string> heads;
  for (auto& h : doc->heads()) heads.push_back(h.hex());
  EXPECT_EQ(heads, (std::vector<std::string>{
                       "075faeb603be3f5159a5d8240a1d34e4b5bde0181f210c5e9eca70f84ae46e5f",
                       "4071d2ce725a661ddf300bcfbfc2fadb7e57b22279626331ad54fc0e332d6812",
                       "f9eab6e5a4f83eb33b898feba61a3e65076a1de4980e6408bfd71c7320b72d0f"}));
  auto m = child(*doc, ObjId::root(), "m");
  EXPECT_EQ(doc->keys(m), (std::vector<std::string>{"nested", "x", "y", "z", "é"}));
  auto all = doc->get_all(m, std::string("é"));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].op_id, "65@aa01");  // winner: highest counter
  EXPECT_EQ(doc->changes().size(), 19u);
}

TEST(Format, CompressedChangeChunksLoad) {
  Bytes plain = unhex(kFirstChange);
  auto parsed = detail::parse_chunk(detail::as_view(plain));
  ASSERT_TRUE(parsed);
  Bytes deflated = detail::deflate_raw(parsed->body);
  Bytes compressed =
      detail::make_chunk(detail::ChunkType::CompressedChange, detail::as_view(deflated), nullptr);
  std::memcpy(compressed.data() + 4, plain.data() + 4, 4);  // checksum of the change it holds
  auto doc = Document::load(compressed);
  ASSERT_TRUE(doc) << doc.error().message;
  ASSERT_EQ(doc->heads().size(), 1u);
  EXPECT_EQ(doc->heads()[0].hex(),
            "c5e43dcd8f42daf34df5ebcb30e4ad6176a3b04bf730c520fe695d759a2bbb69");
  EXPECT_EQ(*doc->change_bytes(doc->heads()[0]), plain);
  compressed[4] ^= 1;
  EXPECT_EQ(Document::load(compressed).error().code, ErrorCode::BadChecksum);
}

// Values of unknown types and extra bytes at the end of a change come from newer peers; they
// survive applying, saving, loading and rebuilding the change.
TEST(Format, UnknownValuesAndExtraBytesArePreserved) {
  detail::StoredChange c;
  c.actors = {std::string("\x01\x02", 2)};
  c.seq = 1;
  c.start_op = 1;
  c.time = 7;
  c.extra = "future";
  detail::ChangeOp op;
  op.key_is_string = true;
  op.key_string = "k";
  op.value = UnknownValue{12, Bytes{1, 2, 3}};
  c.ops.push_back(op);
  Bytes body = detail::encode_change_body(c);
  ChangeHash hash;
  Bytes chunk = detail::make_chunk(detail::ChunkType::Change, detail::as_view(body), &hash);

  Document d;
  ASSERT_TRUE(d.apply_changes(chunk));
  auto loaded = Document::load(d.save());
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->get(ObjId::root(), std::string("k"))->scalar,
            ScalarValue(UnknownValue{12, Bytes{1, 2, 3}}));
  EXPECT_EQ(*loaded->change_bytes(hash), chunk);
  EXPECT_EQ(loaded->heads(), std::vector<ChangeHash>{hash});
}

// Changes whose ops point at the wrong things are refused whole, leaving the document as it
// was. The document: root "l" and "m" are lists (ops 1@aa and 3@aa), "l" holds one element
// (2@aa), "m" one element (4@aa).
TEST(Format, ChangesReferringToTheWrongThingsAreRefused) {
  Document d(*ActorId::from_hex("aa"));
  auto l = *d.put_object(ObjId::root(), std::string("l"), ObjType::List);
  ASSERT_TRUE(d.insert(l, 0, 1));
  auto m = *d.put_object(ObjId::root(), std::string("m"), ObjType::List);
  ASSERT_TRUE(d.insert(m, 0, 2));
  d.commit({.time = 0});
  const auto heads = d.heads();
  using detail::ChangeOp;
  using detail::OpRef;
  auto make_list = [] {
    ChangeOp op;
    op.action = detail::kMakeList;
    op.key_is_string = true;
    op.key_string = "n";
    return op;
  };
  // Op refs: actor 0 is the change's author (bb, ops from 10), actor 1 is aa.
  auto insert = [](OpRef obj, OpRef after) {
    ChangeOp op;
    op.obj = obj;
    op.key_elem = after;
    op.insert = true;
    op.value = 5;
    return op;
  };
  struct Case {
    std::string name;
    std::vector<ChangeOp> ops;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"insert into a new list after an element of another list",
       {make_list(), insert({10, 0}, {2, 1})},
       "operation targets an element of another object"},
      {"insert into a list after an element of another list",
       {insert({3, 1}, {2, 1})},
       "operation targets an element of another object"},
      {"insert after an element that does not exist",
       {insert({1, 1}, {9, 1})},
       "operation targets an unknown list element"},
      {"insert into an object that does not exist",
       {insert({7, 1}, {})},
       "operation targets an unknown object"},
      {"insert into an object made later in the change",
       {insert({11, 0}, {}), make_list()},
       "operation targets an unknown object"},
      {"predecessor that does not exist",
       [] {
         ChangeOp op;
         op.key_is_string = true;
         op.key_string = "x";
         op.pred = {OpRef{8, 1}};
         return std::vector<ChangeOp>{op};
       }(),
       "operation has an unknown predecessor"},
      {"a long string, then a predecessor that does not exist",
       [] {
         ChangeOp text;
         text.key_is_string = true;
         text.key_string = "s";
         text.value = std::string(20, 's');
         ChangeOp bad;
         bad.key_is_string = true;
         bad.key_string = "x";
         bad.pred = {OpRef{8, 1}};
         return std::vector<ChangeOp>{text, bad};
       }(),
       "operation has an unknown predecessor"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    detail::StoredChange change;
    change.deps = heads;
    change.actors = {std::string("\xbb", 1), std::string("\xaa", 1)};
    change.seq = 1;
    change.start_op = 10;
    change.ops = c.ops;
    Bytes body = detail::encode_change_body(change);
    Bytes chunk = detail::make_chunk(detail::ChunkType::Change, detail::as_view(body), nullptr);
    auto st = d.apply_changes(chunk);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, ErrorCode::MalformedChange);
    EXPECT_EQ(st.error().message, c.error);
    EXPECT_EQ(d.heads(), heads);
    EXPECT_EQ(d.length(l), 1u);
    EXPECT_EQ(d.length(m), 1u);
    EXPECT_EQ(d.keys(ObjId::root()), (std::vector<std::string>{"l", "m"}));
  }
  // Nothing of the refused changes stays behind: the document takes further edits, saves
  // them and loads back the same.
  ASSERT_TRUE(d.put(ObjId::root(), std::string("k"), std::string(12, 'k')));
  d.commit({.time = 0});
  auto loaded = Document::load(d.save());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->keys(ObjId::root()), (std::vector<std::string>{"k", "l", "m"}));
  EXPECT_EQ(loaded->get(ObjId::root(), std::string("k"))->scalar,
            ScalarValue(std::string(12, 'k')));
  EXPECT_EQ(loaded->save(), d.save());
}

// One actor's few ops spread over thousands of another actor's counters: load resolves the
// dense actor through a counter table and the sparse one by search; both must round-trip,
// deletes (implicit in a document) included.
TEST(Format, DenseAndSparseActorsLoadAndSaveBack) {
  Document a(*ActorId::from_hex("aaaa"));
  auto text = a.put_object(ObjId::root(), std::string("text"), ObjType::Text);
  ASSERT_TRUE(text);
  ASSERT_TRUE(a.splice_text(*text, 0, 0, "ab"));
  ASSERT_TRUE(a.put(ObjId::root(), std::string("k"), 1));
  a.commit({});
  Document b = a.fork(*ActorId::from_hex("bbbb"));
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(b.splice_text(*text, 1, i % 3 == 0 ? 1 : 0, "x"));
    b.commit({});
  }
  ASSERT_TRUE(a.merge(b));
  ASSERT_TRUE(a.splice_text(*text, 0, 2, "yz"));
  ASSERT_TRUE(a.put(ObjId::root(), std::string("k"), 2));
  a.commit({});
  Bytes saved = a.save();
  auto loaded = Document::load(saved);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->text(*text), a.text(*text));
  EXPECT_EQ(loaded->heads(), a.heads());
  EXPECT_EQ(loaded->changes().size(), a.changes().size());
  EXPECT_EQ(loaded->save(), saved);
  // Ops still resolve after load: a new change referencing both actors' elements applies.
  ASSERT_TRUE(loaded->splice_text(*text, 1, 2, "!"));
  loaded->commit({});
  Document replica;
  ASSERT_TRUE(replica.apply_changes(std::span<const Bytes>(loaded->change_chunks_since({}))));
  EXPECT_EQ(replica.text(*text), loaded->text(*text));
}

// Heads are the only hashes a document stores: a document whose listed heads differ from the
// hashes of its changes is refused.
TEST(Format, DocumentWithWrongHeadsIsRefused) {
  Bytes good = read_reference_fixture("s2.doc");
  ASSERT_TRUE(Document::load(good));
  auto parsed = detail::parse_chunk(detail::as_view(good));
  ASSERT_TRUE(parsed);
  std::string body(parsed->body);
  // Skip the actor table to reach the first head hash.
  std::size_t at = 0;
  auto uleb = [&] {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      auto b = static_cast<std::uint8_t>(body[at++]);
      v |= std::uint64_t{b & 0x7fu} << shift;
      if (!(b & 0x80)) return v;
    }
  };
  for (auto n = uleb(); n > 0; --n) at += uleb();
  ASSERT_GE(uleb(), 1u);
  body[at + 31] = static_cast<char>(body[at + 31] ^ 1);
  auto doc = Document::load(detail::make_chunk(detail::ChunkType::Document, body, nullptr));
  ASSERT_FALSE(doc);
  EXPECT_NE(doc.error().message.find("heads do not match"), std::string::npos)
      << doc.error().message;
}

TEST(Format, EmptyDocumentIsTheKnownChunk) {
  Document d;
  EXPECT_EQ(d.save(), unhex("856f4a83b81a9544000400000000"));
}

TEST(Format, MalformedInputGivesClearErrors) {
  Bytes good = read_reference_fixture("s2.doc");
  Bytes change = unhex(kFirstChange);
  auto with = [](Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
  };
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  // A change chunk whose action column claims a huge run; the checksum is made valid.
  Bytes body = unhex("0002aaaa01010000000142017f");  // action column: a literal run cut short
  Bytes bad_column = detail::make_chunk(detail::ChunkType::Change, detail::as_view(body), nullptr);
  auto seal = [](std::string_view hex) {
    Bytes b = unhex(hex);
    return detail::make_chunk(detail::ChunkType::Change, detail::as_view(b), nullptr);
  };
  struct Case {
    std::string name;
    Bytes bytes;
    ErrorCode code;
    std::string text;
  };
  std::vector<Case> cases = {
      {"bad magic", with(good, 0, 0x00), ErrorCode::BadMagic,
       "not an Automerge chunk: bad magic bytes"},
      {"bad checksum", with(good, 5, good[5] ^ 1), ErrorCode::BadChecksum,
       "chunk checksum does not match its contents"},
      {"truncated", truncated, ErrorCode::Truncated, "chunk is truncated"},
      {"unknown type", with(change, 8, 7), ErrorCode::UnknownChunkType, "unknown chunk type 7"},
      {"chunk longer than input", unhex("856f4a830000000001ffffffffffffffff7f"),
       ErrorCode::Truncated, "chunk is truncated"},
      {"oversized count", seal("ffffff0f"), ErrorCode::OversizedLength,
       "dependency count exceeds the input"},
      {"malformed column", bad_column, ErrorCode::Truncated, "input ends"},
      {"trailing garbage",
       [&] {
         Bytes b = change;
         b.push_back(1);
         return b;
       }(),
       ErrorCode::BadMagic, "bad magic"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::load(c.bytes);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().code, c.code) << doc.error().message;
    EXPECT_NE(doc.error().message.find(c.text), std::string::npos) << doc.error().message;
  }
}

TEST(Format, EveryTruncationAndByteFlipOfADocumentFailsCleanly) {
  Bytes good = read_reference_fixture("s2.doc");
  for (std::size_t n = 0; n < good.size(); n += 7) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(Document::load(cut));
  }
  // Flipping body bytes breaks the checksum; re-sealing the chunk exercises the decoders.
  auto parsed = detail::parse_chunk(detail::as_view(good));
  ASSERT_TRUE(parsed);
  std::string body(parsed->body);
  for (std::size_t i = 0; i < body.size(); i += 3) {
    std::string b = body;
    b[i] = static_cast<char>(b[i] ^ 0x5a);
    Bytes sealed = detail::make_chunk(detail::ChunkType::Document, b, nullptr);
    auto doc = Document::load(sealed);  // may succeed or fail; must not crash
    if (doc) (void)doc->save();
  }
}

}  // namespace
}  // namespace automerge
