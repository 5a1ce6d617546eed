// quen-room: the rest of a room as a scriptable peer. Each subcommand lives in its own file and
// registers itself here.
#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>

#include "host.h"
#include "host_options.h"
#include "quen/base/log.h"
#include "quen/base/stop_signal.h"
#include "task_command.h"

namespace {

int report(const quen::Status& status) {
  if (status) return 0;
  std::fprintf(stderr, "%s\n", status.error().render().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  quen::log::install();
  CLI::App app{"quen-room: a scriptable peer of a collaboration room"};
  app.require_subcommand(1);
  quen::room::HostOptions host_options;
  auto* host = quen::room::add_host_command(app, host_options);
  quen::room::TaskOptions task_options;
  auto* task = quen::room::add_task_command(app, task_options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  const auto& stop_requested = quen::install_stop_signals();
  if (host->parsed()) return report(quen::room::run_host(host_options, stop_requested));
  if (task->parsed()) return quen::room::run_task_command(task_options, stop_requested);
  return 2;
}
