// automerge-dump: prints a saved document and/or change chunks as canonical JSON, and can
// re-save the document.
#include <automerge/automerge.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "automerge_dump/canonical_json.h"

namespace {

std::optional<automerge::Bytes> read_all(std::istream& in) {
  automerge::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

int fail(const std::string& message) {
  std::cerr << "automerge-dump: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Print an Automerge document (saved document and/or change chunks) as canonical JSON"};
  std::string input = "-";
  std::string save_path;
  bool pretty = false;
  app.add_option("FILE", input, "input file; - or nothing reads standard input");
  app.add_option("--save", save_path, "re-save the loaded document to this file");
  app.add_flag("--pretty", pretty, "indent the JSON");
  CLI11_PARSE(app, argc, argv);

  std::optional<automerge::Bytes> bytes;
  if (input == "-") {
    bytes = read_all(std::cin);
  } else {
    std::ifstream file(input, std::ios::binary);
    if (!file) return fail("cannot read " + input + ": " + std::strerror(errno));
    bytes = read_all(file);
  }
  if (!bytes) return fail("cannot read " + input);

  auto doc = automerge::Document::load(*bytes);
  const std::string name = input == "-" ? "standard input" : input;
  if (!doc) return fail("cannot load " + name + ": " + doc.error().message);
  // Changes whose dependencies are missing are not part of the printed document; say so.
  if (const std::size_t queued = doc->queued_changes(); queued > 0) {
    std::string missing;
    for (const auto& hash : doc->missing_deps()) missing += " " + hash.hex();
    std::cerr << "automerge-dump: " << queued
              << " change(s) wait for missing dependencies:" << missing << "\n";
  }

  if (!save_path.empty()) {
    const automerge::Bytes saved = doc->save();
    std::ofstream out(save_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(saved.data()),
              static_cast<std::streamsize>(saved.size()));
    out.close();
    if (!out) return fail("cannot write " + save_path + ": " + std::strerror(errno));
  }

  const std::string json = automerge_dump::canonical_json(*doc, pretty);
  std::fwrite(json.data(), 1, json.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
