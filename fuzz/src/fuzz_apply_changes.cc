// libFuzzer target: arbitrary bytes applied as change chunks to a copy of a real document
// (fuzz/base.bin, made by the reference library).
#include <automerge/automerge.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "exercise.h"

namespace {

std::optional<automerge::Document> base;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::ifstream in(FUZZ_BASE_DOCUMENT, std::ios::binary);
  const automerge::Bytes bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  auto doc = automerge::Document::load(bytes);
  if (!doc) {
    std::fprintf(stderr, "cannot load %s: %s\n", FUZZ_BASE_DOCUMENT,
                 doc ? "" : doc.error().message.c_str());
    std::abort();
  }
  base = std::move(*doc);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  automerge::Document doc = base->fork();
  doc.report_changes(true);
  // Refused input must leave the document usable, so it is exercised either way. The second
  // delivery repeats the first: every change is then known or queued already.
  (void)doc.apply_changes(std::span<const std::uint8_t>(data, size));
  (void)doc.apply_changes(std::span<const std::uint8_t>(data, size));
  (void)doc.take_changes();
  fuzz::exercise(doc);
  // A merge walks the change graph the input left behind.
  automerge::Document merged;
  (void)merged.merge(doc);
  return 0;
}
