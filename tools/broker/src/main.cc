#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "broker.h"
#include "quen/base/log.h"

namespace {

std::atomic<bool> stop_requested{false};

void request_stop(int) { stop_requested.store(true); }

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the poll wakes up and sees the flag
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  quen::log::install();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = quen::broker::parse_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n%s\n", options.error().render().c_str(), quen::broker::kUsage);
    return 2;
  }
  install_signal_handlers();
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
