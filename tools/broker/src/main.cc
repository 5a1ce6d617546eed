/*
 * Starts the broker from the command line. It parses the options, takes the agent token from the
 * environment, binds the socket, launches the optional child, and serves until a stop signal. Each
 * step runs only after the previous one succeeded.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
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
    // Usage errors exit with 2; failures in later steps exit with 1.
    return 2;
  }
  // Read and removed before launch forks, so the child's environment no longer holds the token.
  if (const char* token = std::getenv(quen::broker::kBrokerAgentTokenVariable)) {
    options->agent_token = token;
    ::unsetenv(quen::broker::kBrokerAgentTokenVariable);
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
