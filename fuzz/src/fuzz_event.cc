// libFuzzer target: the bytes a participant reads from the broker, decoded as the client does;
// a task run's envelope goes through the agent's checks as it would on arrival.
#include <cstddef>
#include <cstdint>

#include "quen/agent/tasks/envelope.h"
#include "quen/collab/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto event = quen::collab::decode_event(std::span<const std::uint8_t>(data, size));
  if (!event) return 0;
  (void)quen::collab::encode_event(*event);
  if (const auto* run = event->get<quen::collab::TaskRunEvent>())
    (void)quen::agent::envelope_problem(run->envelope);
  (void)event->document_mutation();
  return 0;
}
