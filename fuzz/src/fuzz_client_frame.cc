// libFuzzer target: the bytes a participant sends the broker, framed and decoded as the broker
// does. What decodes encodes again to a frame that decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quen/collab/framing.h"
#include "quen/collab/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (auto frame = quen::collab::decode_client_frame(bytes)) {
    auto again = quen::collab::decode_client_frame(quen::collab::encode_client_frame(*frame));
    if (!again) std::abort();
  }
  // The same bytes as a stream: frames are cut out of it one by one.
  quen::collab::FrameReader reader(std::size_t{1} << 20);
  reader.append(bytes);
  for (;;) {
    auto next = reader.next_frame();
    if (!next || !*next) break;
    (void)quen::collab::decode_client_frame(**next);
  }
  return 0;
}
