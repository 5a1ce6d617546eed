#include "host_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "quen/base/unicode.h"

namespace quen::room {

Result<std::vector<TimedSay>> parse_script(std::string_view text) {
  std::vector<TimedSay> out;
  std::size_t line_number = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = unicode::trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    std::uint64_t ms = 0;
    auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), ms);
    std::string_view said =
        unicode::trim(line.substr(static_cast<std::size_t>(rest - line.data())));
    if (ec != std::errc() || rest == line.data() || said.empty())
      return fail("script line {}: expected \"<milliseconds> <text>\"", line_number);
    out.push_back(TimedSay{std::chrono::milliseconds(ms), std::string(said)});
  }
  return out;
}

CLI::App* add_host_command(CLI::App& app, HostOptions& options) {
  auto* host = app.add_subcommand(
      "host",
      "Host one document in a room (a word-processor document, or with --app a chat or the "
      "photo library): answer document requests, merge every change, publish this host's "
      "edits");
  auto socket = std::make_shared<std::string>();
  auto room = std::make_shared<std::string>();
  auto says = std::make_shared<std::vector<std::string>>();
  auto script = std::make_shared<std::string>();
  auto exit_after = std::make_shared<std::uint64_t>(0);
  host->add_option("--socket", *socket, "The broker's socket")->required();
  host->add_option("--workspace", *room, "The room (workspace) id")->required();
  host->add_option("--app", options.app, "Application id of the hosted document");
  host->add_option("--record", options.record, "Record name of the hosted document");
  host->add_option("--name", options.name, "Participant name (also the host's actor)");
  host->add_option("--person", options.person, "Who types the --say paragraphs (their actor)");
  auto* markdown = host->add_option("--markdown", options.markdown, "Start from a Markdown file");
  auto* load = host->add_option(
      "--load", options.load,
      "Start from a saved document file (the photo library also from a .json description)");
  markdown->excludes(load);
  host->add_option("--say", *says, "Type a paragraph once joined (repeatable)");
  host->add_option("--script", *script,
                   "File of timed paragraphs: one \"<milliseconds> <text>\" per line");
  host->add_flag(
      "--print", options.print,
      "Print the document whenever it changes (Markdown; a summary for the photo library)");
  host->add_flag("--stdin", options.read_stdin,
                 "Type each line read from standard input as a paragraph");
  host->add_option("--save", options.save, "Save the document to this file at exit");
  host->add_option("--save-markdown", options.save_markdown,
                   "Write the document as Markdown to this file at exit");
  host->add_option("--exit-after", *exit_after, "Leave after this many milliseconds");
  host->add_option("--until-present", options.until_present,
                   "Leave once a paragraph holds this text");
  host->add_option("--until-gone", options.until_gone,
                   "Leave once no paragraph holds this text any more");

  host->callback([&options, socket, room, says, script, exit_after] {
    options.socket = *socket;
    auto parsed = Uuid::parse(*room);
    if (!parsed) throw CLI::ValidationError("--workspace", "not a UUID: " + *room);
    options.room = *parsed;
    for (const auto& text : *says)
      options.says.push_back(TimedSay{std::chrono::milliseconds(0), text});
    if (!script->empty()) {
      std::ifstream in(*script);
      if (!in) throw CLI::ValidationError("--script", "cannot read " + *script);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto timed = parse_script(content);
      if (!timed) throw CLI::ValidationError("--script", timed.error().message());
      options.says.insert(options.says.end(), timed->begin(), timed->end());
    }
    std::stable_sort(options.says.begin(), options.says.end(),
                     [](const TimedSay& a, const TimedSay& b) { return a.at < b.at; });
    if (*exit_after > 0) options.exit_after = std::chrono::milliseconds(*exit_after);
  });
  return host;
}

}  // namespace quen::room
