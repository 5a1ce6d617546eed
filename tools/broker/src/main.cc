#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "broker.h"
#include "quen/base/log.h"
#include "quen/base/stop_signal.h"

int main(int argc, char** argv) {
  quen::log::install();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = quen::broker::parse_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n%s\n", options.error().render().c_str(), quen::broker::kUsage);
    return 2;
  }
  const auto& stop_requested = quen::install_stop_signals();
  quen::broker::Broker broker(std::move(*options));
  quen::Status status = broker.listen();
  if (status) status = broker.launch();
  if (status) status = broker.run(stop_requested);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().render().c_str());
    return 1;
  }
  return 0;
}
