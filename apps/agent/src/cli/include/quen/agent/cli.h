#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quen/agent/session_config.h"
#include "quen/base/uuid.h"

namespace quen::agent {

// The command line, one field per option.
struct Cli {
  Uuid workspace;
  std::optional<std::string> record;
  std::string app = "so.quen.word-processor";
  std::string name = "Claude";
  std::optional<std::filesystem::path> endpoint;
  uint64_t pace_ms = 250;
  bool once = false;
  bool task_runs = false;
  bool no_model = false;
  uint64_t model_timeout_ms = 9000;
  uint64_t await_document_ms = 60000;
  uint64_t settle_ms = 0;
};

// What the process does instead of running when the command line asks for help or is wrong.
struct CliExit {
  int status = 0;
  std::string out;  // standard output (help)
  std::string err;  // standard error (usage errors)
};

// Parses the arguments after the program name. Help requests and usage errors come back as a
// CliExit holding what to print and the status to exit with (0 for help, 2 for errors).
std::variant<Cli, CliExit> parse_cli(const std::vector<std::string>& args);

// Builds the permission context and converts the millisecond options into durations.
SessionConfig make_session_config(const Cli& cli);

}  // namespace quen::agent
