// We edit documents the reference made (our ops then point at its elements and ops), and the
// reference takes our edits back both as change chunks on top of its own save and as our save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automerge_dump/canonical_json.h"
#include "corpus.h"
#include "interop_support.h"

namespace interop {
namespace {

using automerge::Bytes;
using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;

struct Found {
  ObjId id;
  ObjType type;
};

// The winning objects reachable from the root, breadth first.
std::vector<Found> objects_of(const Document& doc) {
  std::vector<Found> found{{ObjId::root(), ObjType::Map}};
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Found current = found[i];
    auto visit = [&](const std::optional<automerge::Value>& v) {
      if (v && v->is_object) found.push_back({v->obj_id, v->obj_type});
    };
    if (current.type == ObjType::Map) {
      for (const auto& key : doc.keys(current.id)) visit(doc.get(current.id, key));
    } else if (current.type == ObjType::List) {
      for (std::size_t n = 0; n < doc.length(current.id); ++n) visit(doc.get(current.id, n));
    }
  }
  return found;
}

// A few edits in every object: inserts next to and deletes of the reference's elements,
// overwrites of its values, marks over its text.
void edit_everything(Document& doc) {
  for (const auto& [id, type] : objects_of(doc)) {
    const std::size_t n = doc.length(id);
    switch (type) {
      case ObjType::Map:
        EXPECT_TRUE(doc.put(id, "ours", std::int64_t{42}).has_value());
        if (n > 1) {
          EXPECT_TRUE(doc.erase(id, doc.keys(id).front()).has_value());
        }
        break;
      case ObjType::List:
        EXPECT_TRUE(doc.insert(id, n / 2, "ours").has_value());
        if (n > 1) {
          EXPECT_TRUE(doc.erase(id, std::size_t{0}).has_value());
        }
        if (n > 2) {
          EXPECT_TRUE(doc.put(id, std::size_t{1}, true).has_value());
        }
        break;
      case ObjType::Text:
        EXPECT_TRUE(doc.splice_text(id, n / 2, 0, "\xe2\x9c\x93ok").has_value());
        if (n > 2) {
          EXPECT_TRUE(doc.splice_text(id, 0, 1, "").has_value());
        }
        if (n > 4) {
          EXPECT_TRUE(doc.mark(id, automerge::Mark{1, 4, "ours", true}, automerge::Expand::Both)
                          .has_value());
        }
        break;
    }
  }
}

class EditsOnReferenceDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_REFERENCE();
    corpus_ = &Corpus::shared();
    ASSERT_TRUE(corpus_->error.empty()) << corpus_->error;
  }
  const Corpus* corpus_ = nullptr;
};

TEST_F(EditsOnReferenceDocuments, ComeBackToTheReferenceAsChunksAndAsSaves) {
  TempDir dir;
  // Small cases and one long one keep the run short but varied.
  const std::vector<std::size_t> picks{0, 5, 11, corpus_->cases.size() - 1};
  for (const std::size_t pick : picks) {
    const auto& c = corpus_->cases[pick];
    const Bytes original = read_bytes(c.dir / "save.bin");
    auto doc = Document::load(original, automerge::ActorId::from_hex("5e5e5e5e").value());
    ASSERT_TRUE(doc.has_value()) << c.name << ": " << doc.error().message;
    const auto before = doc->heads();
    edit_everything(*doc);
    ASSERT_TRUE(doc->commit(automerge::CommitOptions{"our edits", 1700000000}).has_value());
    const std::string ours = automerge_dump::canonical_json(*doc);

    // The reference's own save followed by our new change chunks, as one load.
    Bytes extended = original;
    for (const auto& chunk : doc->change_chunks_since(before))
      extended.insert(extended.end(), chunk.begin(), chunk.end());
    write_bytes(dir / "extended.bin", extended);
    auto from_chunks = run_node("dump.mjs", {(dir / "extended.bin").string()});
    EXPECT_EQ(from_chunks.status, 0) << c.name << ": " << from_chunks.err;
    if (from_chunks.status == 0) {
      EXPECT_TRUE(same_text(ours, from_chunks.out)) << c.name << " (reference save + our chunks)";
    }

    write_bytes(dir / "ours.bin", doc->save());
    auto from_save = run_node("dump.mjs", {(dir / "ours.bin").string()});
    EXPECT_EQ(from_save.status, 0) << c.name << ": " << from_save.err;
    if (from_save.status == 0) {
      EXPECT_TRUE(same_text(ours, from_save.out)) << c.name << " (our save)";
    }
  }
}

}  // namespace
}  // namespace interop
