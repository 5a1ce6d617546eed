#include "quen/collab/framing.h"

#include <gtest/gtest.h>

#include "quen/collab/wire.h"

namespace quen::collab {
namespace {

std::vector<uint8_t> sample_frame(size_t payload_bytes = 10) {
  return encode_client_frame(SendRoomMessage{
      std::nullopt,
      DocumentState{DocumentState::Kind::Changes, std::vector<uint8_t>(payload_bytes, 7)}});
}

std::vector<uint8_t> le32(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes;
  for (uint32_t value : values) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
  }
  return bytes;
}

TEST(FrameReader, WholeFrameArrivingByteByByteIsCutExactlyOnce) {
  const auto frame = sample_frame();
  FrameReader reader;
  for (size_t i = 0; i < frame.size(); ++i) {
    auto before = reader.next_frame();
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(before->has_value()) << "frame cut early at byte " << i;
    reader.append(std::span<const uint8_t>(&frame[i], 1));
  }
  auto cut = reader.next_frame();
  ASSERT_TRUE(cut.has_value() && cut->has_value());
  EXPECT_EQ(**cut, frame);
  EXPECT_EQ(reader.buffered(), 0u);
}

TEST(FrameReader, SeveralFramesInOneChunkComeOutInOrder) {
  const auto first = sample_frame(3);
  const auto second = sample_frame(300);
  std::vector<uint8_t> stream = first;
  stream.insert(stream.end(), second.begin(), second.end());
  stream.insert(stream.end(), second.begin(), second.begin() + 5);  // a partial third frame
  FrameReader reader;
  reader.append(stream);
  EXPECT_EQ(**reader.next_frame(), first);
  EXPECT_EQ(**reader.next_frame(), second);
  EXPECT_FALSE(reader.next_frame()->has_value());
  EXPECT_EQ(reader.buffered(), 5u);
}

TEST(FrameReader, RefusesFramesBeyondTheLimitsFromTheHeaderAlone) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"one segment larger than 64 MiB", le32({0, 8 * 1024 * 1024 + 1}), "exceeds the limit"},
      {"segments adding up beyond 64 MiB", le32({1, 4 * 1024 * 1024, 4 * 1024 * 1024, 0}),
       "exceeds the limit"},
      {"too many segments", le32({100000}), "segments"},
      {"an empty message", le32({0, 0}), "no content"},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    reader.append(c.header);
    auto result = reader.next_frame();
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_NE(result.error().message().find(c.expected), std::string::npos)
        << c.name << ": " << result.error().message();
  }
}

TEST(FrameReader, AFrameExactlyAtTheLimitIsAccepted) {
  FrameReader reader(/*max_frame_bytes=*/16 + 8);
  reader.append(le32({0, 2}));
  reader.append(std::vector<uint8_t>(16, 0));
  auto result = reader.next_frame();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->has_value());
}

}  // namespace
}  // namespace quen::collab
