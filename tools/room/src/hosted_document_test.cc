#include <gtest/gtest.h>

#include "host_options.h"
#include "hosted_document.h"
#include "quen/qdoc/history.h"

namespace quen::room {
namespace {

TEST(HostedDocument, SaysArePublishedAsThePersonsChanges) {
  auto host = HostedDocument::from_markdown("room-host", "# Notes\n\n- Alice - Design\n");
  ASSERT_TRUE(host);
  EXPECT_TRUE(host->take_own_changes().empty()) << "the starting document is the snapshot";
  ASSERT_TRUE(host->say("ada", "Claude: turn the bullets into a table"));
  auto changes = host->take_own_changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(qdoc::history::versions(host->doc()).back().actor, actor_named("ada"));
  EXPECT_EQ(host->doc().actor(), actor_named("room-host"));

  // A peer that had the earlier snapshot catches up with the changes alone.
  auto copy = HostedDocument::from_saved("copy", host->snapshot());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->block_texts(),
            (std::vector<std::string>{"Notes", "Alice - Design",
                                      "Claude: turn the bullets into a table"}));
  EXPECT_EQ(host->markdown(),
            "# Notes\n\n- Alice - Design\n\nClaude: turn the bullets into a table\n");
}

TEST(HostedDocument, MergesThePeersStateAndRefusesOtherDocuments) {
  auto host = HostedDocument::from_markdown("room-host", "first\n");
  ASSERT_TRUE(host);
  auto agent = HostedDocument::from_saved("Claude", host->snapshot());
  ASSERT_TRUE(agent);
  ASSERT_TRUE(agent->say("Claude", "from the agent"));
  auto changed = host->merge_changes(agent->take_own_changes());
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  EXPECT_EQ(host->block_texts(), (std::vector<std::string>{"first", "from the agent"}));
  // Merging moved the save point: the agent's change is not published again as the host's.
  EXPECT_TRUE(host->take_own_changes().empty());

  auto stranger = HostedDocument::from_markdown("x", "another document\n");
  ASSERT_TRUE(stranger);
  EXPECT_FALSE(host->merge_snapshot(stranger->snapshot()).has_value());
  EXPECT_FALSE(host->merge_changes(std::vector<std::uint8_t>{9, 9, 9}).has_value());
  EXPECT_EQ(host->block_texts(), (std::vector<std::string>{"first", "from the agent"}));
}

TEST(HostedDocument, ASavedFileMustBeAWordProcessorDocument) {
  automerge::Document chat(actor_named("chat"));
  ASSERT_TRUE(chat.put(automerge::ObjId::root(), std::string("seeded"), true));
  chat.commit();
  EXPECT_FALSE(HostedDocument::from_saved("host", chat.save()).has_value());
  EXPECT_FALSE(HostedDocument::from_saved("host", std::vector<std::uint8_t>{1, 2}).has_value());
}

TEST(Script, TimedLines) {
  auto says =
      parse_script("# the demo\n0 Claude: make a table\n\n  1500   Claude: add a caption \n");
  ASSERT_TRUE(says);
  ASSERT_EQ(says->size(), 2u);
  EXPECT_EQ((*says)[1].at, std::chrono::milliseconds(1500));
  EXPECT_EQ((*says)[1].text, "Claude: add a caption");
  for (const char* bad : {"soon Claude: hi", "100", "-5 hi"}) {
    auto parsed = parse_script(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().message(), "script line 1: expected \"<milliseconds> <text>\"");
  }
}

}  // namespace
}  // namespace quen::room
