#include <gtest/gtest.h>

#include <string>

#include "quen/qdoc/blobstore.h"

namespace quen::qdoc::blobstore {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string png_header(std::uint32_t w, std::uint32_t h) {
  std::string s("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8)
      s.push_back(static_cast<char>((v >> shift) & 0xFF));
  return s + std::string("\x08\x06\x00\x00\x00", 5);
}

std::string jpeg(std::uint16_t w, std::uint16_t h) {
  // SOI, an APP0 segment to skip, then a baseline frame header.
  std::string s("\xFF\xD8\xFF\xE0\x00\x06JFIF", 10);
  s += std::string("\xFF\xC0\x00\x11\x08", 5);
  s.push_back(static_cast<char>(h >> 8));
  s.push_back(static_cast<char>(h & 0xFF));
  s.push_back(static_cast<char>(w >> 8));
  s.push_back(static_cast<char>(w & 0xFF));
  return s + std::string(12, '\x01');
}

std::string webp(std::string_view chunk, std::string payload) {
  return std::string("RIFF\x00\x00\x00\x00WEBP", 12) + std::string(chunk) +
         std::string("\x00\x00\x00\x00", 4) + payload;
}

TEST(Sniff, ReadsTheSizeOfEachImageFormat) {
  struct Case {
    const char* what;
    std::string data;
    ImageSize expected;
  };
  const Case cases[] = {
      {"png", png_header(640, 480), {640, 480}},
      {"gif", std::string("GIF89a\x20\x03\x58\x02\x00", 11), {800, 600}},
      {"jpeg", jpeg(1024, 768), {1024, 768}},
      {"webp lossy",
       webp("VP8 ", std::string("\x00\x00\x00\x9d\x01\x2a\x40\x01\xf0\x00", 10)),
       {320, 240}},
      // 14-bit width-1 = 99, height-1 = 49: bits = 99 | 49 << 14.
      {"webp lossless", webp("VP8L", std::string("\x2f\x63\x40\x0c\x00", 5)), {100, 50}},
      {"webp extended",
       webp("VP8X", std::string("\x00\x00\x00\x00\xff\x00\x00\x7f\x00\x00", 10)),
       {256, 128}},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff(bytes(c.data)), c.expected) << c.what;
}

TEST(Sniff, AnythingElseOrTruncatedIsZero) {
  const std::string cases[] = {
      "",
      "hello world, not an image",
      png_header(640, 480).substr(0, 20),
      std::string("GIF89a\x20", 7),
      jpeg(10, 10).substr(0, 18),
      // A JPEG segment whose length runs past the buffer.
      std::string("\xFF\xD8\xFF\xE0\xFF\xF0", 6),
      // A JPEG segment with an impossible length below 2.
      std::string("\xFF\xD8\xFF\xE0\x00\x01\xFF\xC0", 8),
      webp("VP8 ", std::string("\x00\x00\x00\x9d\x01", 5)),
      webp("VP8L", std::string("\x2e\x63\x40\x0c\x00", 5)),
      std::string("RIFF\x00\x00\x00\x00WAVE", 12),
  };
  for (const auto& c : cases) EXPECT_EQ(sniff(bytes(c)), (ImageSize{0, 0})) << c.size();
}

TEST(BlobStore, ContentIsStoredUnderItsSha256) {
  auto data = bytes("abc");
  EXPECT_EQ(content_hash(data), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(put(data), content_hash(data));
  EXPECT_EQ(get(content_hash(data)), data);
  EXPECT_EQ(get(content_hash(bytes("never stored"))), std::nullopt);
}

}  // namespace
}  // namespace quen::qdoc::blobstore
