#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quen/base/error.h"
#include "quen/base/uuid.h"

namespace CLI {
class App;
}

namespace quen::room {

// A paragraph a person types at a moment after the host joined the room.
struct TimedSay {
  std::chrono::milliseconds at{0};
  std::string text;
};

struct HostOptions {
  std::filesystem::path socket;
  Uuid room;
  std::string app = "so.quen.word-processor";
  std::optional<std::string> record;
  std::string name = "room-host";  // the participant's name and the document's host actor
  std::string person = "person";   // the actor of what --say types
  std::optional<std::filesystem::path> markdown;
  std::optional<std::filesystem::path> load;
  std::vector<TimedSay> says;  // --say (at 0 ms) and the --script lines, in time order
  bool print = false;
  bool read_stdin = false;  // each line typed on standard input is said as a paragraph
  std::optional<std::filesystem::path> save;
  std::optional<std::filesystem::path> save_markdown;
  std::optional<std::chrono::milliseconds> exit_after;
  std::optional<std::string> until_present;  // exit once a block holds this text
  std::optional<std::string> until_gone;     // exit once no block holds this text any more
};

// Registers the "host" subcommand; `options` is filled when the command line is parsed, and
// `finish` must be called afterwards to read the script file and order the says.
CLI::App* add_host_command(CLI::App& app, HostOptions& options);

// Reads a script: one "<milliseconds> <text>" per line; blank lines and lines starting with "#"
// are skipped. The error names the line that is wrong.
Result<std::vector<TimedSay>> parse_script(std::string_view text);

}  // namespace quen::room
