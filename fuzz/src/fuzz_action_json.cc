// libFuzzer target: a word-processor action or operation as JSON text from another participant.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quen/wp/action_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)quen::wp::parse_action(text);
  (void)quen::wp::parse_operation(text);
  return 0;
}
