#include "quen/agent/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>

namespace quen::agent {
namespace {

constexpr const char* kAbout =
    "A participant without a window: joins a word-processor document through the session's "
    "collaboration broker and carries out instructions written to it (\"Claude: turn the bullets "
    "into a table\")";

constexpr const char* kModelTimeoutHelp =
    "How long a model may take to choose before the keyword vocabulary decides instead. Short on "
    "purpose: an instruction must never wait on the network";

constexpr const char* kModelTimeoutLongTail =
    ".\n\nBounds the retries too: a request an overloaded service turns away is made again with a "
    "short backoff, carved out of this deadline rather than added to it, so shortening this also "
    "shortens how long the agent will wait out a busy service.";

// Options that take a value; used to tell a help flag from a value that happens to read "-h".
const std::vector<std::string> kValueOptions = {"--workspace",
                                                "--record",
                                                "--app",
                                                "--name",
                                                "--endpoint",
                                                "--pace-ms",
                                                "--model-timeout-ms",
                                                "--await-document-ms",
                                                "--settle-ms"};

enum class HelpKind { None, Short, Long };

HelpKind requested_help(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    if (arg == "--") break;
    if (arg == "--help") return HelpKind::Long;
    if (arg == "-h") return HelpKind::Short;
    bool takes_value =
        std::find(kValueOptions.begin(), kValueOptions.end(), arg) != kValueOptions.end();
    if (takes_value) ++i;
  }
  return HelpKind::None;
}

// Unsigned numbers over the full 64-bit range; signs, blanks and overflow are refused.
std::string check_u64(const std::string& text) {
  if (text.empty()) return "invalid digit found in string";
  for (char c : text) {
    if (c < '0' || c > '9') return "invalid digit found in string";
  }
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  (void)value;
  if (errno == ERANGE) return "number too large to fit in target type";
  return {};
}

struct Parser {
  CLI::App app{kAbout, "quen-agent"};
  std::string workspace_text;
  std::string pace_text = "250", timeout_text = "9000", await_text = "60000", settle_text = "0";
  std::string endpoint_text;
  std::optional<std::string> record;
  Cli cli;
  bool help_listed_ = false;

  explicit Parser(bool long_help) {
    app.set_help_flag();  // help is answered before parsing, with two lengths
    app.get_formatter()->column_width(30);
    app.option_defaults()->always_capture_default();

    auto uuid_check = [](const std::string& text) -> std::string {
      return Uuid::parse(text) ? std::string() : "invalid UUID: " + text;
    };
    auto u64_check = [](const std::string& text) { return check_u64(text); };

    app.add_option("--workspace", workspace_text,
                   "The room (workspace) the document lives in — the `QUEN_WORKSPACE_ID` the app "
                   "was launched with")
        ->option_text("<WORKSPACE>")
        ->required()
        ->check(CLI::Validator(uuid_check, "UUID"));
    app.add_option_function<std::string>(
           "--record", [this](const std::string& v) { record = v; },
           "The record the app announced for the document, e.g. "
           "`file:/var/workspace/Demo/brief.docx`. Omit for an untitled document")
        ->option_text("<RECORD>");
    app.add_option("--app", cli.app, "The app whose document this is (its manifest package id)")
        ->option_text("<APP> [default: so.quen.word-processor]");
    app.add_option("--name", cli.name,
                   "The agent's name: its caret pill, its history author, and the word an "
                   "instruction starts with")
        ->option_text("<NAME> [default: Claude]");
    app.add_option("--endpoint", endpoint_text,
                   "Explicit typed Cap'n Proto broker socket for headless diagnostics. Normal "
                   "launched sessions inherit `QUEN_SVC_COLLAB_FD` instead")
        ->option_text("<ENDPOINT>");
    app.add_option("--pace-ms", pace_text,
                   "Pause between edits, in milliseconds, so the caret can be watched")
        ->option_text("<PACE_MS> [default: 250]")
        ->check(CLI::Validator(u64_check, "u64"));
    app.add_flag("--once", cli.once, "Exit after the first instruction has been carried out");
    app.add_flag("--task-runs", cli.task_runs,
                 "Receive broker-minted Task Center leases instead of watching a document. This "
                 "mode uses only the agent's admitted, permission- filtered action catalogue and "
                 "cannot infer work from room traffic");
    app.add_flag("--no-model", cli.no_model,
                 "Decide by keyword only, without asking a model. The run is then reproducible and "
                 "needs no network — and says so in its log");
    app.add_option("--model-timeout-ms", timeout_text,
                   long_help ? std::string(kModelTimeoutHelp) + kModelTimeoutLongTail
                             : std::string(kModelTimeoutHelp))
        ->option_text("<MODEL_TIMEOUT_MS> [default: 9000]")
        ->check(CLI::Validator(u64_check, "u64"));
    app.add_option("--await-document-ms", await_text,
                   "How long to wait for the room to answer with the document before giving up and "
                   "naming the address nobody answered on. `0` waits forever, which is right when "
                   "the document may not be open yet and wrong in a script")
        ->option_text("<AWAIT_DOCUMENT_MS> [default: 60000]")
        ->check(CLI::Validator(u64_check, "u64"));
    app.add_option("--settle-ms", settle_text,
                   "How long a paragraph must stop changing before it is read as a finished "
                   "request, in milliseconds. `0` acts on first sight, right for a page seeded "
                   "before the agent joins")
        ->option_text("<SETTLE_MS> [default: 0]")
        ->check(CLI::Validator(u64_check, "u64"));
    // Help flags are listed like any option but handled before parsing.
    app.add_flag("-h,--help", help_listed_, "Print help (see more with '--help')");
    // Repeating a single-valued option is an error, as in most parsers.
    for (auto* option : app.get_options()) {
      if (option->get_expected_min() > 0)
        option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    }
  }
};

std::string usage_line() { return "Usage: quen-agent [OPTIONS] --workspace <WORKSPACE>"; }

}  // namespace

std::variant<Cli, CliExit> parse_cli(const std::vector<std::string>& args) {
  auto help = requested_help(args);
  if (help != HelpKind::None) {
    Parser parser(help == HelpKind::Long);
    return CliExit{0, parser.app.help(), {}};
  }

  Parser parser(false);
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    parser.app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::ostringstream err;
    err << "error: " << e.what() << "\n\n"
        << usage_line() << "\n\nFor more information, try '--help'.\n";
    return CliExit{2, {}, err.str()};
  }

  Cli cli = parser.cli;
  cli.workspace = *Uuid::parse(parser.workspace_text);
  cli.record = parser.record;
  if (!parser.endpoint_text.empty()) cli.endpoint = parser.endpoint_text;
  cli.pace_ms = std::stoull(parser.pace_text);
  cli.model_timeout_ms = std::stoull(parser.timeout_text);
  cli.await_document_ms = std::stoull(parser.await_text);
  cli.settle_ms = std::stoull(parser.settle_text);
  return cli;
}

SessionConfig make_session_config(const Cli& cli) {
  SessionConfig config;
  config.permissions = collab::PermissionContext::from_capabilities(
      {collab::Capability{cli.name}}, {collab::Grant{cli.name, cli.app, "invited"}});
  config.app = cli.app;
  config.name = cli.name;
  config.endpoint = cli.endpoint;
  config.record = cli.record;
  config.pace = duration_from_millis(cli.pace_ms);
  config.model_timeout = duration_from_millis(cli.model_timeout_ms);
  config.await_document = duration_from_millis(cli.await_document_ms);
  config.settle = duration_from_millis(cli.settle_ms);
  config.room = cli.workspace;
  config.once = cli.once;
  config.use_model = !cli.no_model;
  return config;
}

}  // namespace quen::agent
