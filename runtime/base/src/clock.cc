#include "quen/base/clock.h"

#include <poll.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace quen {
namespace {

std::vector<pollfd> poll_set(std::span<const WatchedDescriptor> watched) {
  std::vector<pollfd> out;
  out.reserve(watched.size());
  for (const auto& w : watched) {
    short events = 0;
    if (w.readable) events |= POLLIN;
    if (w.writable) events |= POLLOUT;
    // poll(2) skips negative descriptors: a closed connection just lets the timeout run.
    out.push_back({w.fd, events, 0});
  }
  return out;
}

// Blocks in ppoll(2) for at most `timeout` (none: do not block). An interrupted wait counts as
// "nothing ready": every caller looks again and waits for what is left.
bool poll_ready(std::span<const WatchedDescriptor> watched, Duration timeout) {
  auto set = poll_set(watched);
  timeout = std::max(timeout, Duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  timespec limit{};
  limit.tv_sec = static_cast<time_t>(seconds.count());
  limit.tv_nsec = static_cast<long>((timeout - seconds).count());
  return ::ppoll(set.data(), set.size(), &limit, nullptr) > 0;
}

class SteadyClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
  bool wait_ready(std::span<const WatchedDescriptor> watched, Duration timeout) override {
    return poll_ready(watched, timeout);
  }
};

}  // namespace

bool ManualClock::wait_ready(std::span<const WatchedDescriptor> watched, Duration timeout) {
  ++waits_;
  if (poll_ready(watched, Duration::zero())) return true;
  now_ += std::max(timeout, Duration::zero());
  return false;
}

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
