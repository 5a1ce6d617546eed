#pragma once

// Word-processor documents for apply tests: a fresh document with readable ids, blocks added in
// order, and the check that a refused record wrote nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/model.h"
#include "quen/wp/apply.h"

namespace quen::wp::testing {

inline automerge::ActorId actor(std::string_view name) {
  return automerge::ActorId(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

class TestDoc {
 public:
  TestDoc()
      : doc_(make()), handle_(*qdoc::model::open(doc_)), ids_(qdoc::IdGen::with_prefix("t")) {}

  automerge::Document& doc() { return doc_; }
  const qdoc::DocMut& handle() const { return handle_; }
  qdoc::MutCtx ctx() { return qdoc::MutCtx{doc_, handle_, ids_}; }

  // Appends a block at the end of a region and commits, so that apply starts from clean heads.
  std::string add(std::string_view kind, std::string_view text,
                  qdoc::Region region = qdoc::Region::Body) {
    auto c = ctx();
    auto blocks = qdoc::model::materialize_region(doc_, handle_, region);
    std::optional<std::string_view> after;
    if (!blocks.empty()) after = blocks.back().id;
    auto id = qdoc::DocMut::insert_block_in(c, region, after, kind);
    EXPECT_TRUE(id.has_value());
    if (!text.empty()) {
      EXPECT_TRUE(qdoc::DocMut::splice_text_in(c, region, *id, 0, 0, text).has_value());
    }
    doc_.commit();
    return *id;
  }
  void attr(std::string_view block, std::string_view key, qdoc::AttrValue value,
            qdoc::Region region = qdoc::Region::Body) {
    auto c = ctx();
    EXPECT_TRUE(qdoc::DocMut::stage_attr(c, region, block, key, value).has_value());
    doc_.commit();
  }

  qdoc::View view() const { return qdoc::model::materialize(doc_, handle_); }
  std::vector<qdoc::Block> blocks(qdoc::Region region = qdoc::Region::Body) const {
    return qdoc::model::materialize_region(doc_, handle_, region);
  }
  std::vector<std::string> texts(qdoc::Region region = qdoc::Region::Body) const {
    std::vector<std::string> out;
    for (const auto& block : blocks(region)) out.push_back(block.text);
    return out;
  }
  std::optional<qdoc::Block> block(std::string_view id,
                                   qdoc::Region region = qdoc::Region::Body) const {
    for (auto& block : blocks(region)) {
      if (block.id == id) return block;
    }
    return std::nullopt;
  }

  // Applies and commits what was written.
  Status apply(const WordProcessorAction& action) {
    Status status = wp::apply(action, doc_);
    doc_.commit();
    return status;
  }

 private:
  static automerge::Document make() {
    auto doc = qdoc::model::new_document(actor("tester"));
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
  }

  automerge::Document doc_;
  qdoc::DocMut handle_;
  qdoc::IdGen ids_;
};

// Applies a record that must be refused and checks that nothing was written.
inline void expect_refused(TestDoc& t, const WordProcessorAction& action) {
  const auto heads = t.doc().heads();
  Status status = wp::apply(action, t.doc());
  ASSERT_FALSE(status.has_value()) << action.debug();
  EXPECT_EQ(status.error().message(), kActionRefused) << action.debug();
  EXPECT_EQ(t.doc().pending_ops(), 0u) << action.debug();
  t.doc().commit();
  EXPECT_EQ(t.doc().heads(), heads) << action.debug();
}

inline void expect_applied(TestDoc& t, const WordProcessorAction& action) {
  Status status = t.apply(action);
  ASSERT_TRUE(status.has_value()) << action.debug() << ": " << status.error().message();
}

inline qdoc::AttrValue attr_of(const qdoc::Block& block, const std::string& key) {
  auto found = block.attrs.find(key);
  return found == block.attrs.end() ? qdoc::AttrValue(std::string("<missing>")) : found->second;
}

}  // namespace quen::wp::testing
