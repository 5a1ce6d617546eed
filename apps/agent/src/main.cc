// quen-agent: joins a collaboration room and carries out instructions written to its documents.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "quen/agent/agent_session.h"
#include "quen/agent/cli.h"
#include "quen/agent/document_mode.h"
#include "quen/agent/run/instruction_run.h"
#include "quen/agent/task_mode.h"
#include "quen/base/log.h"
#include "quen/base/stop_signal.h"

int main(int argc, char** argv) {
  quen::log::install();

  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = quen::agent::parse_cli(args);
  if (auto* exit = std::get_if<quen::agent::CliExit>(&parsed)) {
    std::cout << exit->out;
    std::cerr << exit->err;
    return exit->status;
  }
  const auto& cli = std::get<quen::agent::Cli>(parsed);
  auto config = quen::agent::make_session_config(cli);

  auto session = quen::agent::AgentSession::connect(config);
  if (!session) {
    std::cerr << session.error().render() << std::endl;
    return 1;
  }
  if (!cli.task_runs) {
    // In document mode a stop asked for by a person (SIGINT, SIGTERM) ends the run in progress
    // after its current step, with the document saying so, rather than leaving a half-made edit
    // behind.
    (*session)->set_stop_flag(&quen::install_stop_signals());
    quen::agent::install_document_mode(**session);
  }
  auto outcome = cli.task_runs ? quen::agent::run_task_mode(**session, config)
                               : quen::agent::run_document_mode(**session);
  (*session)->release();
  if (!outcome) {
    std::cerr << outcome.error().render() << std::endl;
    return 1;
  }
  return 0;
}
