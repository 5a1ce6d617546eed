#include <gtest/gtest.h>

#include "quen/base/content_hash.h"

namespace quen {
namespace {

TEST(ContentHash, IsLowerCaseHexSha256OfTheBytes) {
  EXPECT_EQ(hash_bytes(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hash_bytes(std::string_view("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::uint8_t bytes[] = {'a', 'b', 'c'};
  EXPECT_EQ(hash_bytes(std::span<const std::uint8_t>(bytes)), hash_bytes(std::string_view("abc")));
}

}  // namespace
}  // namespace quen
