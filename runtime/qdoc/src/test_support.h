#pragma once

// Test helpers: documents with readable actors and a mutation context bundled with its parts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <automerge/automerge.h>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/model.h"

namespace quen::qdoc::test_support {

inline automerge::ActorId actor(std::string_view name) {
  return automerge::ActorId(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

// A document, its handle and an id generator: everything a mutation needs.
struct Editor {
  automerge::Document doc;
  DocMut handle;
  IdGen ids;

  static Editor fresh(std::string_view name) {
    auto doc = model::new_document(actor(name));
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    return attach(std::move(*doc), name);
  }
  static Editor attach(automerge::Document doc, std::string_view name) {
    auto handle = model::open(doc);
    EXPECT_TRUE(handle.has_value());
    return Editor{std::move(doc), *handle, IdGen::with_prefix(std::string(name))};
  }
  MutCtx ctx() { return MutCtx{doc, handle, ids}; }

  // Appends a paragraph-like block with text and returns its id.
  std::string append(std::string_view kind, std::string_view text) {
    auto c = ctx();
    auto order = model::blocks_in_order(doc, handle);
    std::optional<std::string_view> after;
    if (!order.empty()) after = order.back();
    auto id = DocMut::insert_block(c, after, kind);
    EXPECT_TRUE(id.has_value());
    EXPECT_TRUE(DocMut::splice_text(c, *id, 0, 0, text).has_value());
    return *id;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (auto& b : model::materialize_region(doc, handle, Region::Body)) out.push_back(b.text);
    return out;
  }
  void commit() { doc.commit(); }
};

}  // namespace quen::qdoc::test_support
