// Column encodings against the examples of the published format description, plus the
// strictness rules for LEB128.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "change_columns.h"
#include "columns.h"
#include "leb.h"

namespace automerge::detail {
namespace {

// Builds the expected bytes from int literals, keeping only the low eight bits of each, so
// encodings can be written inline as hex.
Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}
// Views the bytes as characters over the same storage, without copying, so the Bytes must outlive
// any Reader built on the view.
std::string_view V(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Each case checks both directions: the writer must give exactly the listed shortest signed LEB128
// bytes, and the reader must read them back to the same value with nothing left over.
TEST(Leb, RoundTripsAndShortestForm) {
  struct Case {
    std::int64_t value;
    Bytes sleb;
  };
  // Worked example: 64 needs two bytes because bit 6 of the last byte is the sign bit. The low
  // seven bits (0x40) get the continuation bit, giving 0xc0, and 0x00 then ends it with a positive
  // sign. INT64_MIN has 63 zero bits, which fill nine continuation bytes of 0x80, and a final 0x7f
  // that carries the sign.
  for (auto& c : std::vector<Case>{
           {0, B({0x00})},
           {1, B({0x01})},
           {63, B({0x3f})},
           {64, B({0xc0, 0x00})},
           {-1, B({0x7f})},
           {-64, B({0x40})},
           {-65, B({0xbf, 0x7f})},
           {INT64_MIN, B({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7f})}}) {
    Writer w;
    w.sleb(c.value);
    EXPECT_EQ(w.take(), c.sleb) << c.value;
    Reader r(V(c.sleb));
    EXPECT_EQ(r.sleb(), c.value);
    // ok() and done() together mean that no error was recorded and that no byte is left unread.
    EXPECT_TRUE(r.ok() && r.done());
  }
  // UINT64_MAX takes all ten bytes; only its round trip is checked here, not its bytes.
  Writer w;
  w.uleb(UINT64_MAX);
  const Bytes written = w.take();
  Reader r(V(written));
  EXPECT_EQ(r.uleb(), UINT64_MAX);
}

// Cases, in order. 0x80 0x00 read as unsigned is zero in two bytes where one would do. 0xff 0x7f
// read as signed is -1 with a sign byte it doesn't need. 0x80 0x00 read as signed is another
// overlong zero. A lone 0x80 promises a byte that never comes, so the error is Truncated. The
// ten-byte case has a last byte with more than the one bit left after 63, so it doesn't fit in 64
// bits.
TEST(Leb, RejectsOverlongTruncatedAndOversized) {
  struct Case {
    Bytes bytes;
    bool is_signed;
    ErrorCode code;
  };
  for (auto& c : std::vector<Case>{{B({0x80, 0x00}), false, ErrorCode::MalformedColumn},
                                   {B({0xff, 0x7f}), true, ErrorCode::MalformedColumn},
                                   {B({0x80, 0x00}), true, ErrorCode::MalformedColumn},
                                   {B({0x80}), false, ErrorCode::Truncated},
                                   {B({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
                                    false, ErrorCode::MalformedColumn}}) {
    Reader r(V(c.bytes));
    if (c.is_signed)
      r.sleb();
    else
      r.uleb();
    // The value read is ignored; the failure must show in the reader's own state, which the next
    // line checks.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code) << r.error().message;
  }
}

// Numbers with ten or more bytes after them are read without per-byte bounds checks: each
// reads as it does at the end of its input, to the same value, position and error.
TEST(Leb, ReadsTheSameWithRoomAfter) {
  struct Case {
    Bytes bytes;
    bool is_signed;
  };
  const std::vector<Case> cases = {
      {B({0x80, 0x01}), false},                                                  // 128
      {B({0xff, 0xff, 0x03}), false},                                            // 65535
      {B({0x80, 0x80, 0x80, 0x01}), false},                                      // 2^21
      {B({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}), false},        // 2^63 - 1
      {B({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}), false},  // 2^64 - 1
      {B({0x80, 0x00}), false},                                                  // overlong
      {B({0x80, 0x80, 0x00}), false},                                            // overlong
      {B({0x81, 0x80, 0x80, 0x00}), false},                                      // overlong
      {B({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}), false},  // > 64 bits
      {B({0xc0, 0x00}), true},                                                   // 64
      {B({0xbf, 0x7f}), true},                                                   // -65
      {B({0x80, 0x80, 0x7f}), true},                                             // -2^14
      {B({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40}), true},         // -2^62
      {B({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7f}), true},   // INT64_MIN
      {B({0xff, 0x7f}), true},                                                   // overlong -1
      {B({0x80, 0x00}), true},                                                   // overlong 0
      {B({0xc0, 0x80, 0x00}), true},                                             // overlong 64
      {B({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}), true},   // > 64 bits
  };
  // Each number is read twice: alone at the very end of its input, and padded with twelve filler
  // bytes after it, which gives the room the comment above describes.
  for (const auto& c : cases) {
    Bytes padded = c.bytes;
    padded.insert(padded.end(), 12, 0x05);
    Reader alone(V(c.bytes));
    Reader room(V(padded));
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    if (c.is_signed) {
      EXPECT_EQ(room.sleb(), alone.sleb());
    } else {
      EXPECT_EQ(room.uleb(), alone.uleb());
    }
    // The values were already compared; the readers must also agree on success before their errors
    // or positions are compared.
    ASSERT_EQ(room.ok(), alone.ok());
    if (!alone.ok()) {
      EXPECT_EQ(room.error().code, alone.error().code);
      EXPECT_EQ(room.error().message, alone.error().message);
      continue;
    }
    EXPECT_TRUE(alone.done());
    // The padded reader must have stopped right after the number, leaving all twelve filler bytes
    // unread.
    EXPECT_EQ(room.remaining(), 12u);
  }
}

// Run headers are signed LEB128 counts. 0x03 repeats the next value (0) three times. 0x00 starts a
// null run whose length (2) follows. 0x7d is -3, a literal run of the three differing values 1, 2,
// 3.
TEST(Columns, RunLengthMatchesTheFormatExample) {
  // [0,0,0,null,null,1,2,3] -> 0x03 0x00 0x00 0x02 0x7d 0x01 0x02 0x03
  RleEncoder<std::uint64_t> e;
  for (auto v : {0, 0, 0}) e.append(std::uint64_t(v));
  e.append_null();
  e.append_null();
  for (auto v : {1, 2, 3}) e.append(std::uint64_t(v));
  auto bytes = e.finish();
  EXPECT_EQ(bytes, B({0x03, 0x00, 0x00, 0x02, 0x7d, 0x01, 0x02, 0x03}));
  // next returns false at the end or on an error; v means something only when null is false.
  RleDecoder<std::uint64_t> d(V(bytes));
  std::vector<std::optional<std::uint64_t>> got;
  std::uint64_t v;
  bool null;
  while (d.next(v, null)) got.push_back(null ? std::nullopt : std::optional(v));
  EXPECT_EQ(got, (std::vector<std::optional<std::uint64_t>>{0, 0, 0, std::nullopt, std::nullopt, 1,
                                                            2, 3}));
}

// A single value is written as a literal of one (header 0x7f, that is -1), not as a repeat of one.
// For 1,2,2 the expected bytes are a single literal of three, with no separate run for the
// repeated 2.
TEST(Columns, LoneValueIsALiteralAndRepeatsEndLiterals) {
  RleEncoder<std::uint64_t> lone;
  lone.append(std::uint64_t{5});
  EXPECT_EQ(lone.finish(), B({0x7f, 0x05}));
  RleEncoder<std::uint64_t> mixed;
  for (auto v : {1, 2, 2}) mixed.append(std::uint64_t(v));
  EXPECT_EQ(mixed.finish(), B({0x7f, 0x01, 0x02, 0x02}));
}

TEST(Columns, DeltaBooleanAndStringMatchTheFormatExamples) {
  // Deltas are taken from the previous value, starting at zero. So 3,4,5,6,9,7,8 gives
  // 3,1,1,1,3,-2,1, written as a literal of 3, a run of three 1s (0x03 0x01), then a literal of
  // three (0x7d) holding 3, -2 (0x7e) and 1.
  DeltaEncoder d;
  for (auto v : {3, 4, 5, 6, 9, 7, 8}) d.append(std::uint64_t(v));
  EXPECT_EQ(d.finish(), B({0x7f, 0x03, 0x03, 0x01, 0x7d, 0x03, 0x7e, 0x01}));

  // Boolean columns store alternating run lengths, starting with false. The leading 0 says there
  // are no falses, then come two trues, then three falses.
  BoolEncoder b;
  for (bool v : {true, true, false, false, false}) b.append(v);
  EXPECT_EQ(b.finish(), B({0x00, 0x02, 0x03}));

  // Trace: 0x7e opens a literal of two, holding "a" (length 1, then 0x61) and the empty string
  // (length 0). Next, 0x00 0x01 is one null, so the empty string and null are encoded differently.
  // Last, 0x02 repeats "boo" twice.
  RleEncoder<std::string_view> s;
  s.append(std::string_view("a"));
  s.append(std::string_view(""));
  s.append_null();
  s.append(std::string_view("boo"));
  s.append(std::string_view("boo"));
  EXPECT_EQ(s.finish(), B({0x7e, 0x01, 0x61, 0x00, 0x00, 0x01, 0x02, 0x03, 0x62, 0x6f, 0x6f}));
}

TEST(Columns, DecodersStopOnMalformedRuns) {
  // A null run of zero length and a literal that claims more values than there are bytes.
  for (auto bytes : {B({0x00, 0x00}), B({0x7d, 0x01})}) {
    RleDecoder<std::uint64_t> d(V(bytes));
    std::uint64_t v;
    bool null;
    // The loop body is empty: the loop only drains the decoder until next reports false.
    while (d.next(v, null)) {
    }
    // Stopping is not enough; the reader must hold an error rather than reaching a clean end.
    EXPECT_FALSE(d.reader().ok());
  }
}

// A change of one op (with at most one predecessor) is written without the general column
// encoders; the bytes must be the ones they would give, for every shape of op.
TEST(Columns, LoneOpChangesEncodeLikeTheGeneralPath) {
  // The fixed seed makes the 5000 cases the same on every run, so a failing case number names one
  // exact op.
  std::mt19937_64 rng(3);
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  const std::string long_key(300, 'k');
  const std::string_view names[] = {"", "a", "title", long_key};
  // The numbers sit on both sides of LEB128 length boundaries: 63/64 for one signed byte, 127/128
  // for one unsigned byte, and 8191/8192 for two signed bytes.
  const std::uint64_t numbers[] = {0, 1, 63, 64, 127, 128, 8191, 8192, 1ull << 40, UINT64_MAX};
  for (int i = 0; i < 5000; ++i) {
    ChangeOpFields f;
    f.obj_root = pick(3) == 0;
    f.obj_actor = numbers[pick(4)];
    // Counters come from numbers[1..9] and are never zero; actor indices may be zero.
    f.obj_counter = numbers[1 + pick(9)];
    switch (pick(3)) {
      case 0:
        f.key_is_string = true;
        f.key_string = names[pick(4)];
        break;
      case 1:
        f.key_head = true;
        break;
      default:
        f.key_actor = numbers[pick(4)];
        f.key_counter = numbers[1 + pick(9)];
    }
    f.insert = pick(2);
    f.action = numbers[pick(5)];
    f.expand = pick(2);
    if (pick(3) == 0) f.mark_name = names[pick(4)];
    std::vector<OpRef> preds;
    // At most one predecessor, its actor index 0, 1 or 2, which matches the shape named in the
    // comment above.
    if (pick(2)) preds.push_back(OpRef{numbers[1 + pick(9)], static_cast<std::uint32_t>(pick(3))});
    // One case in four has a 300-byte value; 300 << 4 is 4800, so value_meta then needs more than
    // one LEB128 byte.
    const std::size_t value_len = pick(4) == 0 ? 300 : pick(10);

    Writer lone, general;
    // The same fields go through the encoder once in each mode. The value bytes go to raw() before
    // add. value_meta keeps their length above the four type bits.
    for (bool fast : {true, false}) {
      ChangeColumnsEncoder enc(fast);
      for (std::size_t k = 0; k < value_len; ++k) enc.raw().byte(static_cast<std::uint8_t>(k));
      f.value_meta = value_len << 4 | kValBytes;
      enc.add(f, preds);
      enc.finish(fast ? lone : general);
    }
    ASSERT_EQ(lone.take(), general.take()) << "case " << i;
  }
}

// Inserts of plain values, each after the element before, are written as runs; the bytes must
// be those of adding the same ops one by one, wherever runs start, break and end.
TEST(Columns, InsertRunsEncodeLikeOpByOp) {
  std::mt19937_64 rng(7);
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  const std::uint64_t numbers[] = {0, 1, 2, 63, 64, 127, 128, 8192, 1ull << 40};
  for (int i = 0; i < 3000; ++i) {
    struct Step {
      ChangeOpFields f;
      std::vector<OpRef> preds;
      bool run = false;  // an insert after the element before, added with add_next_insert
      std::size_t value_len = 0;
    };
    // Changes have 1 to 12 steps. The first step can never be a run, because a run continues the
    // step before it.
    std::vector<Step> steps(1 + pick(12));
    ChangeOpFields last;
    for (std::size_t k = 0; k < steps.size(); ++k) {
      Step& st = steps[k];
      st.value_len = pick(3) == 0 ? 0 : 1 + pick(4);
      st.run = k > 0 && pick(3) != 0;
      ChangeOpFields& f = st.f;
      // add_next_insert receives only the key and value_meta, so a run step copies the object of
      // the step before. Its other fields are set to what the op-by-op path must write for it: an
      // insert with action kSet and no preds.
      if (st.run) {
        f.obj_root = last.obj_root;
        f.obj_actor = last.obj_actor;
        f.obj_counter = last.obj_counter;
        f.key_actor = pick(4) == 0 ? numbers[pick(3)] : 0;
        // Mostly the counter right after the key before, as in typed text.
        f.key_counter = pick(4) == 0 ? numbers[1 + pick(8)] : last.key_counter + 1;
        f.insert = true;
        f.action = kSet;
      } else {
        f.obj_root = pick(4) == 0;
        f.obj_actor = numbers[pick(3)];
        f.obj_counter = numbers[1 + pick(8)];
        if (pick(3) == 0) {
          f.key_is_string = true;
          f.key_string = pick(2) ? "title" : "";
        } else if (pick(3) == 0) {
          f.key_head = true;
        } else {
          f.key_actor = numbers[pick(3)];
          f.key_counter = numbers[1 + pick(8)];
        }
        f.insert = pick(2);
        f.action = pick(2) ? std::uint64_t{kSet} : numbers[pick(5)];
        f.expand = pick(4) == 0;
        if (pick(4) == 0) f.mark_name = "bold";
        // Preds here always use actor index 0.
        if (pick(3) == 0) st.preds.push_back(OpRef{numbers[1 + pick(8)], 0});
      }
      f.value_meta = st.value_len << 4 | kValStr;
      last = f;
    }
    // Both encoder modes are checked. Within each, the run-based and op-by-op encodings of the
    // same steps must give the same bytes.
    for (bool lone_path : {true, false}) {
      Writer by_op, with_runs;
      for (bool runs : {false, true}) {
        ChangeColumnsEncoder enc(lone_path);
        for (const Step& st : steps) {
          for (std::size_t b = 0; b < st.value_len; ++b)
            enc.raw().byte(static_cast<std::uint8_t>('a' + b + st.value_len));
          if (runs && st.run)
            enc.add_next_insert(st.f.key_actor, st.f.key_counter, st.f.value_meta);
          else
            enc.add(st.f, st.preds);
        }
        enc.finish(runs ? with_runs : by_op);
      }
      ASSERT_EQ(with_runs.take(), by_op.take()) << "case " << i << " lone path " << lone_path;
    }
  }
}

// One encoder serves change after change (it is reset, not rebuilt): whatever shape the change
// before had (one op kept aside, many ops, a run of inserts), the next one's bytes must be those
// a fresh encoder gives, also when they follow bytes already in the output.
TEST(Columns, AReusedEncoderWritesEachChangeLikeAFreshOne) {
  std::mt19937_64 rng(11);
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  const std::string long_name(200, 'm');
  const std::string_view names[] = {"", "bold", long_name};
  const std::uint64_t numbers[] = {0, 1, 127, 128, 1ull << 35};
  // The encoder and its writer live across all 2000 changes, and only the writer is cleared. Any
  // state the encoder kept from one change would therefore change the next change's bytes.
  ChangeColumnsEncoder reused;
  Writer reused_out;
  for (int i = 0; i < 2000; ++i) {
    struct Step {
      ChangeOpFields f;
      std::vector<OpRef> preds;
      bool run = false;
      std::size_t value_len = 0;
    };
    // Mostly changes of one op, as typing makes them, between larger ones.
    std::vector<Step> steps(pick(3) == 0 ? 2 + pick(4) : 1);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      Step& st = steps[k];
      ChangeOpFields& f = st.f;
      // Run steps keep the default object fields and take key_counter offset by k. Both encoders
      // receive identical steps, so the comparison still holds.
      st.run = k > 0 && pick(2) == 0;
      st.value_len = pick(5) == 0 ? 40 + pick(300) : pick(4);
      if (st.run) {
        f.key_actor = pick(2);
        f.key_counter = numbers[1 + pick(4)] + k;
      } else {
        f.obj_root = pick(3) == 0;
        f.obj_actor = numbers[pick(3)];
        f.obj_counter = numbers[1 + pick(4)];
        if (pick(3) == 0) {
          f.key_is_string = true;
          f.key_string = names[pick(3)];
        } else if (pick(3) == 0) {
          f.key_head = true;
        } else {
          f.key_actor = numbers[pick(3)];
          f.key_counter = numbers[1 + pick(4)];
        }
        f.insert = pick(2);
        f.action = pick(2) ? std::uint64_t{kSet} : numbers[pick(5)];
        f.expand = pick(4) == 0;
        if (pick(3) == 0) f.mark_name = names[pick(3)];
        // One step in four may get 0 to 2 preds, so changes with more than one predecessor also
        // occur.
        for (std::size_t p = pick(4) == 0 ? pick(3) : 0; p > 0; --p)
          st.preds.push_back(OpRef{numbers[1 + pick(4)], static_cast<std::uint32_t>(pick(2))});
      }
      f.value_meta = st.value_len << 4 | kValBytes;
    }
    auto encode = [&](ChangeColumnsEncoder& enc, Writer& out) {
      for (const Step& st : steps) {
        for (std::size_t b = 0; b < st.value_len; ++b)
          enc.raw().byte(static_cast<std::uint8_t>(b * 7 + i));
        if (st.run)
          enc.add_next_insert(st.f.key_actor, st.f.key_counter, st.f.value_meta);
        else
          enc.add(st.f, st.preds);
      }
      enc.finish(out);
    };
    ChangeColumnsEncoder fresh;
    Writer fresh_out;
    encode(fresh, fresh_out);
    // The reused output keeps a prefix of varying length before the change's bytes.
    reused_out.clear();
    // Up to 39 bytes of 0xee come first, so the change is written into an output that doesn't
    // start empty.
    for (std::size_t b = pick(40); b > 0; --b) reused_out.byte(0xee);
    const std::size_t prefix = reused_out.size();
    encode(reused, reused_out);
    const Bytes expected = fresh_out.take();
    // Only the bytes after the prefix are compared with the fresh encoder's output.
    const Bytes got(reused_out.data() + prefix, reused_out.data() + reused_out.size());
    ASSERT_EQ(got, expected) << "change " << i << " of " << steps.size() << " ops";
  }
}

// A writer's buffer moves to a mapping of its own once large; every byte written before and
// after the move must stay, whatever the size of the pieces it was written in.
TEST(Columns, AWriterKeepsEveryByteAsItGrows) {
  // Grows past 3 MiB from mixed writes: pieces of 1 to 3000 bytes, short writes of 0 to 8 bytes,
  // and a uleb. The move therefore happens in the middle of some kind of write.
  Writer w;
  std::string expected;
  std::uint64_t step = 0;
  while (expected.size() < (std::size_t{3} << 20)) {
    const std::string piece(1 + step % 3000, static_cast<char>('a' + step % 26));
    w.bytes(piece);
    expected += piece;
    // short_bytes writes the first step % 9 bytes of this integer's memory. expected appends the
    // same memory, so the check holds whatever the host's byte order.
    const std::uint64_t eight = 0x0102030405060708ull * (step % 7 + 1);
    w.short_bytes(&eight, step % 9);
    expected.append(reinterpret_cast<const char*>(&eight), step % 9);
    w.uleb(step);
    // A separate small writer supplies the expected uleb bytes, so the big writer is compared
    // against the writer's own encoding.
    Writer one;
    one.uleb(step);
    expected.append(reinterpret_cast<const char*>(one.data()), one.size());
    ++step;
  }
  ASSERT_EQ(w.size(), expected.size());
  const std::string_view written(reinterpret_cast<const char*>(w.data()), w.size());
  // mismatch returns the first differing position. Its offset must equal the full length, meaning
  // no byte differs; the sizes were asserted equal above.
  const auto differs = std::mismatch(written.begin(), written.end(), expected.begin());
  EXPECT_EQ(differs.first - written.begin(), written.end() - written.begin())
      << "the first byte that differs";
}

TEST(Columns, RepeatedAppendsEncodeLikeSingleOnes) {
  // before puts 0 to 3 values ahead of the bulk appends. For the RLE pair these are 7, 1, 7, so a
  // bulk run of 7s can start fresh, continue a run of 7, follow a 1, or end a literal.
  for (std::uint64_t before : {0, 1, 2, 3}) {
    for (std::uint64_t n : {0, 1, 2, 3, 200}) {
      RleEncoder<std::uint64_t> one, many;
      DeltaEncoder d_one, d_many;
      BoolEncoder b_one, b_many;
      for (std::uint64_t k = 0; k < before; ++k) {
        for (auto* e : {&one, &many}) e->append(k % 2 == 0 ? 7 : k);
        for (auto* e : {&d_one, &d_many}) e->append(k * 3);
        for (auto* e : {&b_one, &b_many}) e->append(k % 2 == 1);
      }
      for (std::uint64_t k = 0; k < n; ++k) {
        one.append(std::uint64_t{7});
        // d_one appends 50, 51, … one at a time; append_consecutive(50, n) must give the same
        // bytes. The prefix 0, 3, 6 makes the jump to 50 a new delta.
        d_one.append(50 + k);
        b_one.append(true);
      }
      // One null, then n more, checks that append_null_repeat joins a null run that has already
      // started. With n = 0, append_repeat and append_null_repeat must add nothing.
      one.append_null();
      for (std::uint64_t k = 0; k < n; ++k) one.append_null();
      many.append_repeat(7, n);
      many.append_null();
      many.append_null_repeat(n);
      d_many.append_consecutive(50, n);
      b_many.append_repeat(true, n);
      EXPECT_EQ(many.finish(), one.finish()) << before << " then " << n;
      EXPECT_EQ(d_many.finish(), d_one.finish()) << before << " then " << n;
      EXPECT_EQ(b_many.finish(), b_one.finish()) << before << " then " << n;
    }
  }
}

}  // namespace
}  // namespace automerge::detail
