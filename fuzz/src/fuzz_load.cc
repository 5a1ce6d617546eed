// libFuzzer target: arbitrary bytes through Document::load.
#include <automerge/automerge.h>

#include <cstddef>
#include <cstdint>

#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = automerge::Document::load(std::span<const std::uint8_t>(data, size));
  if (doc) fuzz::exercise(*doc);
  return 0;
}
