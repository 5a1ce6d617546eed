// Change reports: which objects, keys and list/text ranges applied changes and local edits
// touched, in the positions of the document as it is when the report is taken.
#include <gtest/gtest.h>

#include "automerge/automerge.h"

namespace automerge {
namespace {

ActorId actor(std::string_view hex) { return *ActorId::from_hex(hex); }
const ObjId kRoot = ObjId::root();
std::string key(const char* k) { return k; }

const ObjectChanges* find(const ChangeReport& report, const ObjId& obj) {
  for (const auto& o : report.objects)
    if (o.obj == obj) return &o;
  return nullptr;
}

CommitOptions at(std::int64_t time) { return {std::nullopt, time}; }

// A document with a text "hello world", a list [1, 2, 3] and a map key, synced to a peer.
struct Pair {
  Document a{actor("aa")};
  Document b{actor("bb")};
  ObjId text, list;
  Pair() {
    text = *a.put_object(kRoot, key("text"), ObjType::Text);
    list = *a.put_object(kRoot, key("list"), ObjType::List);
    EXPECT_TRUE(a.splice_text(text, 0, 0, "hello world"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(a.insert(list, static_cast<std::size_t>(i), i + 1));
    EXPECT_TRUE(a.put(kRoot, key("title"), "t"));
    a.commit(at(1));
    EXPECT_TRUE(b.merge(a));
  }
};

TEST(ChangeReport, AppliedChangesReportTheirObjectsKeysAndRanges) {
  Pair p;
  p.b.report_changes(true);
  // The peer edits: text in two places, a list element, a map key.
  ASSERT_TRUE(p.a.splice_text(p.text, 6, 5, "there"));  // replace "world"
  ASSERT_TRUE(p.a.splice_text(p.text, 0, 0, ">> "));    // prefix
  ASSERT_TRUE(p.a.put(p.list, std::size_t{1}, 20));     // set the middle element
  ASSERT_TRUE(p.a.put(kRoot, key("title"), "new"));
  p.a.commit(at(2));
  ASSERT_TRUE(p.b.apply_changes(p.a.change_chunks_since(p.b.heads())));
  ASSERT_EQ(p.b.text(p.text), ">> hello there");

  const ChangeReport report = p.b.take_changes();
  EXPECT_FALSE(report.whole_document);
  ASSERT_EQ(report.objects.size(), 3u);
  EXPECT_TRUE(report.objects[0].obj.is_root());  // ordered by id, the root first
  EXPECT_EQ(report.objects[0].keys, std::vector<std::string>{"title"});

  const auto* text = find(report, p.text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->type, ObjType::Text);
  // ">> " at 0..3; "there" at 9..14, where the deleted "world" stood.
  EXPECT_EQ(text->ranges, (std::vector<ChangedRange>{{0, 3}, {9, 5}}));
  EXPECT_FALSE(text->marks);

  const auto* list = find(report, p.list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ranges, (std::vector<ChangedRange>{{1, 1}}));

  // Taking the report starts afresh.
  EXPECT_TRUE(p.b.take_changes().empty());
}

TEST(ChangeReport, DeletionsGiveEmptyRangesAndMarksAreFlagged) {
  Pair p;
  p.b.report_changes(true);
  ASSERT_TRUE(p.a.splice_text(p.text, 2, 2, ""));  // "heo world"
  ASSERT_TRUE(p.a.erase(p.list, std::size_t{2}));
  ASSERT_TRUE(p.a.mark(p.text, Mark{0, 3, "bold", ScalarValue(true)}, Expand::After));
  p.a.commit(at(2));
  ASSERT_TRUE(p.b.merge(p.a));
  const ChangeReport report = p.b.take_changes();
  const auto* text = find(report, p.text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->ranges, (std::vector<ChangedRange>{{2, 0}}));
  EXPECT_TRUE(text->marks);
  const auto* list = find(report, p.list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ranges, (std::vector<ChangedRange>{{2, 0}}));
}

TEST(ChangeReport, LocalEditsAreReportedAndRolledBackOnesAreNot) {
  Pair p;
  p.a.report_changes(true);
  ASSERT_TRUE(p.a.put(kRoot, key("x"), 1));
  p.a.rollback();
  ASSERT_TRUE(p.a.splice_text(p.text, 5, 0, ","));
  ASSERT_TRUE(p.a.insert(p.list, 0, 0));
  p.a.commit(at(2));
  ASSERT_TRUE(p.a.put(kRoot, key("y"), 1));
  p.a.rollback();
  const ChangeReport report = p.a.take_changes();
  EXPECT_EQ(find(report, kRoot), nullptr);
  ASSERT_NE(find(report, p.text), nullptr);
  EXPECT_EQ(find(report, p.text)->ranges, (std::vector<ChangedRange>{{5, 1}}));
  ASSERT_NE(find(report, p.list), nullptr);
  EXPECT_EQ(find(report, p.list)->ranges, (std::vector<ChangedRange>{{0, 1}}));
}

TEST(ChangeReport, RangesFollowTheDocumentUntilTakenAndMerge) {
  Pair p;
  p.b.report_changes(true);
  ASSERT_TRUE(p.a.splice_text(p.text, 11, 0, "!"));
  p.a.commit(at(2));
  ASSERT_TRUE(p.b.merge(p.a));
  // Edits after the first: positions are those of the document when taken; neighbours merge.
  ASSERT_TRUE(p.b.splice_text(p.text, 0, 0, "ab"));
  ASSERT_TRUE(p.b.splice_text(p.text, 13, 0, "?"));
  ASSERT_EQ(p.b.text(p.text), "abhello world?!");
  const ChangeReport report = p.b.take_changes();
  const auto* text = find(report, p.text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->ranges, (std::vector<ChangedRange>{{0, 2}, {13, 2}}));
}

TEST(ChangeReport, OffByDefaultAndAWholeDocumentLoadIsOneFlag) {
  Pair p;
  ASSERT_TRUE(p.a.put(kRoot, key("k"), 1));
  p.a.commit(at(2));
  ASSERT_TRUE(p.b.merge(p.a));
  EXPECT_TRUE(p.b.take_changes().empty());

  Document fresh;
  fresh.report_changes(true);
  ASSERT_TRUE(fresh.load_incremental(p.a.save()));
  const ChangeReport report = fresh.take_changes();
  EXPECT_TRUE(report.whole_document);
  EXPECT_TRUE(report.objects.empty());

  // Turning reports off drops what was noted.
  fresh.report_changes(true);
  ASSERT_TRUE(fresh.put(kRoot, key("z"), 1));
  fresh.report_changes(false);
  EXPECT_TRUE(fresh.take_changes().empty());
}

}  // namespace
}  // namespace automerge
