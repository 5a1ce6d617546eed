// For the library's tests: the reference-made fixtures in testdata/ (see testdata/README.md)
// and the ways a document is opened from a reference's saved document and change chunks.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "automerge/automerge.h"

namespace automerge::fixtures {

// The bytes of testdata/`name`; empty (and the calling test failed) when it cannot be read.
inline Bytes read_reference_fixture(std::string_view name) {
  const std::string path =
      std::string(QUEN_SOURCE_DIR) + "/libs/automerge/src/testdata/" + std::string(name);
  std::ifstream f(path, std::ios::binary);
  if (!f) ADD_FAILURE() << "cannot read " << path;
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Every change chunk of `d`, end to end, in the order the document keeps them.
inline Bytes all_change_chunks(const Document& d) {
  Bytes out;
  for (const auto& chunk : d.change_chunks_since({}))
    out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

struct WayIn {
  const char* name;
  std::function<Result<Document>()> open;
};

// The four ways into the same document: its save loaded, its change chunks loaded, its change
// chunks applied to an empty document, its save loaded incrementally. `doc` and `changes` must
// outlive the ways.
inline std::vector<WayIn> ways_in(const Bytes& doc, const Bytes& changes) {
  return {
      {"load of the save", [&doc] { return Document::load(doc); }},
      {"load of the change chunks", [&changes] { return Document::load(changes); }},
      {"change chunks applied",
       [&changes]() -> Result<Document> {
         Document d;
         if (auto st = d.apply_changes(changes); !st) return std::unexpected(st.error());
         return d;
       }},
      {"save loaded incrementally",
       [&doc]() -> Result<Document> {
         Document d;
         if (auto n = d.load_incremental(doc); !n) return std::unexpected(n.error());
         return d;
       }},
  };
}

}  // namespace automerge::fixtures
