#include "quen/base/clock.h"

#include <thread>

namespace quen {
namespace {

class SteadyClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& system_clock() {
  static SteadyClock clock;
  return clock;
}

int64_t wall_clock_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Duration duration_from_millis(uint64_t millis) {
  // Split first so the full unsigned 64-bit range converts without overflowing nanoseconds.
  auto seconds = std::chrono::seconds(
      static_cast<int64_t>(std::min<uint64_t>(millis / 1000, INT64_MAX / 1'000'000'000)));
  auto nanos = std::chrono::nanoseconds(static_cast<int64_t>((millis % 1000) * 1'000'000));
  if (millis / 1000 > static_cast<uint64_t>(INT64_MAX / 1'000'000'000)) return Duration::max();
  return std::chrono::duration_cast<Duration>(seconds) + nanos;
}

}  // namespace quen
