// libFuzzer target: a model's answer, read as the input of its plan tool call.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quen/agent/planning/plan.h"
#include "quen/base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quen::agent::ListedOperations listed = {"none", "word-processor.document#zoom-in",
                                                       "broker:3:chat.channel:1#post"};
  auto json = quen::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  (void)quen::agent::parse_plan(*json, listed, 8);
  return 0;
}
