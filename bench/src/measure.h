// What the benchmark programs measure: wall and CPU time of a step, peak resident memory and
// the digest that tells whether two saves are the same bytes.
#pragma once

#include <openssl/sha.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

// Wall time and this process's CPU time of one step: on a shared machine the CPU time is the
// steadier figure.
struct Timer {
  using Clock = std::chrono::steady_clock;
  Clock::time_point wall = Clock::now();
  double cpu = cpu_ms();

  static double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  struct Lap {
    double wall_ms;
    double cpu_ms;
  };
  Lap lap() const {
    return {std::chrono::duration<double, std::milli>(Clock::now() - wall).count(), cpu_ms() - cpu};
  }
};

inline double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

inline std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  std::string out;
  char two[3];
  for (unsigned char b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

}  // namespace bench
