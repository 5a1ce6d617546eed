#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quen/base/clock.h"
#include "quen/qdoc/history.h"
#include "test_support.h"

namespace quen::qdoc {
namespace {

using test_support::actor;
using test_support::Editor;

TEST(History, VersionsInOrderWithGenesisFirst) {
  auto e = Editor::fresh("alice");
  e.append("paragraph", "one");
  auto stamped = history::commit_stamped_with_message(e.doc, std::string("typed one"));
  ASSERT_TRUE(stamped);
  e.doc.set_actor(actor("bob"));
  e.append("paragraph", "two");
  ASSERT_TRUE(history::commit_stamped(e.doc));
  EXPECT_FALSE(history::commit_stamped(e.doc).has_value()) << "nothing pending, nothing committed";

  auto versions = history::versions(e.doc);
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_TRUE(history::is_schema_genesis(versions[0]));
  EXPECT_FALSE(history::is_schema_genesis(versions[1]));
  EXPECT_FALSE(history::is_schema_genesis(versions[2]));
  EXPECT_EQ(versions[0].message, "create a word-processor document");
  EXPECT_EQ(versions[1].hash, *stamped);
  EXPECT_EQ(versions[1].message, "typed one");
  EXPECT_EQ(versions[1].actor, actor("alice"));
  EXPECT_EQ(versions[2].actor, actor("bob"));
  EXPECT_EQ(versions[2].message, std::nullopt);
  auto now = wall_clock_seconds();
  EXPECT_NEAR(static_cast<double>(versions[2].time), static_cast<double>(now), 120.0);
  EXPECT_EQ(history_source::entry_id_from_hash(versions[1].hash), versions[1].hash.hex());
}

TEST(Runs, RecordedRunIsReadableAndCommittable) {
  auto e = Editor::fresh("claude");
  std::vector<history_source::RunStep> steps{
      {"so.quen.word-processor", "", "Insert table", "abc123"},
      {"so.quen.word-processor", "", "Delete", "def456"}};
  auto pending = history_source::runs::record_run_with_details(
      e.doc, "make a table", actor("claude").hex(), std::string_view("fedcba"), "make a table",
      "switched off", steps);
  ASSERT_TRUE(pending);
  EXPECT_TRUE(*pending);
  ASSERT_TRUE(history::commit_stamped(e.doc));

  auto runs = history_source::runs::list(e.doc);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].title, "make a table");
  EXPECT_EQ(runs[0].actor, actor("claude").hex());
  EXPECT_EQ(runs[0].requester, "fedcba");
  EXPECT_EQ(runs[0].decision, "switched off");
  EXPECT_EQ(runs[0].steps, steps);

  // Without a requester the field is empty, not a made-up value.
  ASSERT_TRUE(history_source::runs::record_run_with_details(e.doc, "x", "00", std::nullopt, "x",
                                                            "no api key", {}));
  EXPECT_EQ(history_source::runs::list(e.doc).at(1).requester, std::nullopt);
}

}  // namespace
}  // namespace quen::qdoc
