#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace quen {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

// A descriptor a readiness wait watches, and for what.
struct WatchedDescriptor {
  int fd = -1;            // a negative descriptor is never ready
  bool readable = true;   // ready when there is something to read, or the peer hung up
  bool writable = false;  // ready when unsent bytes can move
};

// The monotonic clock every deadline is measured on, and every wait of a loop goes through,
// behind an interface so loops can be run in tests without sleeping for real.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual void sleep_for(Duration duration) = 0;
  // Waits until one of `watched` is ready or `timeout` has passed, whichever comes first;
  // true when a descriptor is ready. A loop that waits here instead of sleeping in short
  // slices wakes once per deadline when nothing happens, and at once when something does.
  virtual bool wait_ready(std::span<const WatchedDescriptor> watched, Duration timeout) = 0;
};

// The process's real monotonic clock; its readiness waits block in the system.
Clock& system_clock();

// A clock that only moves when slept on or advanced. A readiness wait looks at the descriptors
// without blocking: when one is ready it returns at once, otherwise the clock moves on by the
// whole timeout, as if nothing had arrived in the meantime.
class ManualClock final : public Clock {
 public:
  Instant now() const override { return now_; }
  void sleep_for(Duration duration) override {
    now_ += duration;
    ++waits_;
  }
  bool wait_ready(std::span<const WatchedDescriptor> watched, Duration timeout) override;
  void advance(Duration duration) { now_ += duration; }
  // How many times a loop slept or waited on this clock: its wake-ups.
  std::uint64_t waits() const { return waits_; }

 private:
  Instant now_{};
  std::uint64_t waits_ = 0;
};

// Whole seconds since the Unix epoch, as records store times.
int64_t wall_clock_seconds();

// Milliseconds to a duration: whole seconds = ms / 1000, nanoseconds = (ms mod 1000) * 1e6.
Duration duration_from_millis(uint64_t millis);

}  // namespace quen
