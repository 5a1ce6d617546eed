// The block order a handle keeps between mutations is updated in place by block inserts,
// removals and imports; after any of them it must equal the order read afresh from the document.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "order_cache.h"
#include "quen/qdoc/markdown.h"
#include "test_support.h"

namespace quen::qdoc {
namespace {

using test_support::Editor;

// The cached order of the body equals a fresh one, and finds the key after each block as the
// fresh one does. A change that does not touch blocks may leave a stale order stale (it is read
// again when next needed); one that adds or removes blocks must leave it valid.
void expect_cache_is_fresh(Editor& e, bool must_be_valid) {
  auto& cache = detail::order_cache_of(e.handle);
  auto cached = cache.entries.find(e.handle.body());
  ASSERT_NE(cached, cache.entries.end());
  const bool valid = cache.valid(e.doc, cached->second);
  if (!valid && !must_be_valid) return;
  ASSERT_TRUE(valid) << "the update did not keep the order valid";
  detail::OrderCache scratch;
  const auto& fresh = scratch.fresh(e.doc, e.handle.body()).order;
  const auto& order = cached->second.order;
  ASSERT_EQ(order.keyed(), fresh.keyed());
  for (auto it = fresh.keyed().begin(); it != fresh.keyed().end(); ++it) {
    const auto next = std::next(it);
    EXPECT_EQ(order.key_after(it->first, it->second),
              next == fresh.keyed().end() ? std::nullopt : std::optional<std::string>(next->first))
        << it->second;
  }
}

TEST(OrderCache, EqualsAFreshReadingAfterEveryKindOfChange) {
  Editor e = Editor::fresh("cache");
  std::mt19937 rng(3);
  std::vector<std::string> ids;
  auto some_block = [&]() -> std::optional<std::string> {
    if (ids.empty()) return std::nullopt;
    return ids[rng() % ids.size()];
  };
  auto forget = [&](const std::string& id) { std::erase(ids, id); };
  int unkeyed = 0;
  // Each change, named for the failure message, and whether it adds or removes blocks.
  struct Change {
    const char* name;
    bool moves_blocks;
    std::function<void()> apply;
  };
  const std::vector<Change> changes = {
      {"insert a block after another or at the start", true,
       [&] {
         auto c = e.ctx();
         auto after = some_block();
         if (rng() % 4 == 0) after.reset();
         auto id = DocMut::insert_block(c, after, "paragraph");
         ASSERT_TRUE(id);
         ids.push_back(*id);
       }},
      {"remove a block", true,
       [&] {
         auto id = some_block();
         if (!id) return;
         auto c = e.ctx();
         ASSERT_TRUE(DocMut::tombstone_block_in(c, Region::Body, *id));
         forget(*id);
       }},
      {"import paragraphs after a block or at the end", true,
       [&] {
         auto c = e.ctx();
         auto after = some_block();
         if (rng() % 3 == 0) after.reset();
         const std::string text = "one\n\n# two\n\n- three\n- four\n";
         auto made = after ? markdown::import_after(c, *after, text)
                           : markdown::import_after(c, std::nullopt, text);
         ASSERT_TRUE(made);
         ids.insert(ids.end(), made->begin(), made->end());
       }},
      {"type into a block", false,
       [&] {
         auto id = some_block();
         if (!id) return;
         auto c = e.ctx();
         ASSERT_TRUE(DocMut::splice_text(c, *id, 0, 0, "typed "));
       }},
      {"a peer's block without a key, then a block after it", true,
       [&] {
         const std::string id = "unkeyed-" + std::to_string(unkeyed++);
         auto map = e.doc.put_object(e.handle.body(), id, automerge::ObjType::Map);
         ASSERT_TRUE(map);
         ASSERT_TRUE(e.doc.put(*map, std::string("kind"), "paragraph"));
         ASSERT_TRUE(e.doc.put_object(*map, std::string("text"), automerge::ObjType::Text));
         ids.push_back(id);
         auto c = e.ctx();
         auto after = DocMut::insert_block(c, id, "paragraph");
         ASSERT_TRUE(after);
         ids.push_back(*after);
       }},
      {"commit", false, [&] { e.commit(); }},
  };
  for (int step = 0; step < 150; ++step) {
    const auto& change = changes[rng() % changes.size()];
    SCOPED_TRACE(testing::Message() << "step " << step << ": " << change.name);
    change.apply();
    expect_cache_is_fresh(e, change.moves_blocks);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace quen::qdoc
