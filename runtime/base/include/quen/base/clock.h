#pragma once

#include <chrono>
#include <cstdint>

namespace quen {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

// The monotonic clock every deadline is measured on, behind an interface so loops can be run
// in tests without sleeping for real.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual void sleep_for(Duration duration) = 0;
};

// The process's real monotonic clock.
Clock& system_clock();

// A clock that only moves when slept on or advanced.
class ManualClock final : public Clock {
 public:
  Instant now() const override { return now_; }
  void sleep_for(Duration duration) override { now_ += duration; }
  void advance(Duration duration) { now_ += duration; }

 private:
  Instant now_{};
};

// Whole seconds since the Unix epoch, as records store times.
int64_t wall_clock_seconds();

// Milliseconds to a duration: whole seconds = ms / 1000, nanoseconds = (ms mod 1000) * 1e6.
Duration duration_from_millis(uint64_t millis);

}  // namespace quen
