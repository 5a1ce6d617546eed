#include "exercise.h"

#include <cstdio>
#include <cstdlib>

#include "automerge_dump/canonical_json.h"

namespace fuzz {

[[noreturn]] static void invariant_broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void exercise(automerge::Document& doc) {
  // Walks every object, value, conflict, mark and change.
  const std::string before = automerge_dump::canonical_json(doc);
  (void)doc.missing_deps();

  const automerge::Bytes saved = doc.save();
  auto reloaded = automerge::Document::load(saved);
  if (!reloaded) {
    std::fprintf(stderr, "load of our own save failed: %s\n", reloaded.error().message.c_str());
    invariant_broken("a loaded document cannot be saved and loaded again");
  }
  if (reloaded->heads() != doc.heads()) invariant_broken("heads changed across save and load");
  if (automerge_dump::canonical_json(*reloaded) != before)
    invariant_broken("document changed across save and load");
}

}  // namespace fuzz
