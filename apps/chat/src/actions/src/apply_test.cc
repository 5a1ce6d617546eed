/*
 * Tests apply_chat_action against a small seeded room document. Each parameterised case applies
 * its actions in order, committing after each one, then checks whether the heads moved and runs
 * the case's own check over the listings. room() builds the fixture with map_at, put and
 * append_message, and post() builds SendMessage actions for c1. The cases cover limits on ids,
 * text and attachments, reply depth, edits, reactions, channel and category order, read markers,
 * agent work and call state. Two standalone tests check that repeating identical agent work writes
 * no ops and that an edit rewrites only the part of the text that differs.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen/chat/agent_work.h"
#include "quen/chat/apply.h"
#include "quen/chat/listing.h"
#include "quen/chat/messages.h"

namespace quen::chat {
namespace {

using A = ChatAction;

// A small room: workspace w1 with category k1 holding text channels c1 and c2, an uncategorised
// channel c0, voice channel v1 with u2 muted in the call, and c1's messages m1 ("hello") and its
// reply m2.
Document room() {
  Document doc;
  // Gets the map under key in parent through map_at and puts each scalar into it, failing the test
  // if any put is refused. It returns the map's id so that a later call can nest inside it, as the
  // voice call does.
  auto put_map = [&](const ObjId& parent, const std::string& key,
                     std::vector<std::pair<std::string, automerge::ScalarValue>> values) {
    auto map = *map_at(doc, parent, key);
    for (auto& [k, v] : values) EXPECT_TRUE(doc.put(map, k, v));
    return map;
  };
  EXPECT_TRUE(doc.put(ObjId::root(), std::string("seeded"), true));
  auto workspaces = *map_at(doc, ObjId::root(), keys::kWorkspaces);
  put_map(workspaces, "w1", {{"name", "Team"}, {"order", int64_t{0}}});
  auto categories = *map_at(doc, ObjId::root(), keys::kCategories);
  put_map(categories, "k1", {{"workspace", "w1"}, {"name", "Work"}, {"order", int64_t{0}}});
  auto channels = *map_at(doc, ObjId::root(), keys::kChannels);
  // c0 and v1 have no category and orders 4 and 5. Deleting k1 therefore moves c1 and c2 to orders
  // 6 and 7, after the highest uncategorised order.
  put_map(channels, "c0",
          {{"workspace", "w1"},
           {"category", ""},
           {"name", "lobby"},
           {"kind", "text"},
           {"order", int64_t{4}}});
  // c1 and c2 sit at orders 0 and 1 in k1. So reordering c1 up changes nothing, moving it down
  // swaps the two, and a new channel in k1 gets order 2.
  put_map(channels, "c1",
          {{"workspace", "w1"},
           {"category", "k1"},
           {"name", "general"},
           {"kind", "text"},
           {"order", int64_t{0}}});
  put_map(channels, "c2",
          {{"workspace", "w1"},
           {"category", "k1"},
           {"name", "launch"},
           {"kind", "text"},
           {"order", int64_t{1}}});
  put_map(channels, "v1",
          {{"workspace", "w1"},
           {"category", ""},
           {"name", "lounge"},
           {"kind", "voice"},
           {"order", int64_t{5}}});
  auto voice = *map_at(doc, ObjId::root(), keys::kVoice);
  // The call map is keyed by the voice channel's id, and it holds u2 as already muted.
  // JoinKeepsMutedState depends on this, because joining must not reset that state.
  auto call = *map_at(doc, voice, "v1");
  put_map(call, "u2",
          {{"talking", false},
           {"muted", true},
           {"deafened", false},
           {"audio_only", false},
           {"sharing", false}});
  Message m1;
  m1.id = "m1";
  m1.author = "u1";
  m1.text = "hello";
  Message m2;
  m2.id = "m2";
  m2.author = "u2";
  m2.parent = "m1";
  m2.text = "hi";
  EXPECT_TRUE(append_message(doc, "c1", m1));
  EXPECT_TRUE(append_message(doc, "c1", m2));
  // m3 has no text and lists third. The agent-work case that targets m3 shows that the "say" text
  // fills an empty message.
  Message empty;
  empty.id = "m3";
  EXPECT_TRUE(append_message(doc, "c1", empty));
  // Committing here makes the fixture's writes part of the start heads. Otherwise the first commit
  // in a test would sweep them in, and every refused case would appear to change the heads.
  doc.commit();
  return doc;
}

// Builds blob hashes of a chosen length from one repeated character. With 64 characters the hash
// is accepted, 63 characters are refused, and a trailing 'g' is refused.
std::string hex(char digit, size_t n) { return std::string(n, digit); }

// Builds a send into c1 by u1 with the given id, text, parent and attachment. All later fields are
// left empty, so each case varies only what it tests.
A post(std::string id, std::string text = "hey", std::optional<std::string> parent = {},
       std::optional<Attachment> attachment = {}) {
  return A{A::SendMessage{"c1",
                          std::move(id),
                          "u1",
                          9,
                          std::move(text),
                          std::move(parent),
                          std::move(attachment),
                          {},
                          std::nullopt}};
}

// Callers only pass ids that they expect to find in the listing.
const Channel& channel(const std::vector<Channel>& channels, std::string_view id) {
  return *std::ranges::find(channels, id, &Channel::id);
}

struct ApplyCase {
  std::string name;
  std::vector<A> actions;
  // Whether the heads must differ from the fixture's heads once all the actions have been applied.
  bool changes;
  std::function<void(const Document&)> check = [](const Document&) {};
};

class ChatApply : public ::testing::TestWithParam<ApplyCase> {};

// Applies the records one after another, each committed; a refusal must leave the heads as they
// were before it.
TEST_P(ChatApply, AppliesOrLeavesTheHeads) {
  const auto& c = GetParam();
  Document doc = room();
  const auto start = doc.heads();
  for (const auto& action : c.actions) {
    // Every action, even a refused one, must return success. A refusal shows only as heads that
    // did not move.
    ASSERT_TRUE(apply_chat_action(doc, action)) << action.debug();
    // A commit with no pending ops leaves the heads unchanged, so refusals do not add a change.
    doc.commit();
  }
  EXPECT_EQ(doc.heads() != start, c.changes);
  c.check(doc);
}

AgentWork work_done(std::string did) {
  return AgentWork{AgentWorkState{AgentWorkState::Done{std::move(did)}}, 5, std::nullopt, {}};
}

std::vector<ApplyCase> apply_cases() {
  // 127 'a' characters plus '_' give an id of exactly 128 characters that includes an underscore.
  // Appending "b" makes 129 characters, which is refused.
  const std::string id128 = std::string(127, 'a') + "_";
  return {
      {"PostAppends",
       {post("m_1")},
       true,
       [](const Document& doc) {
         // Three fixture messages plus the new one make four. The new post lists last, with no
         // parent stored as "" and not marked edited.
         auto found = list_messages(doc, "c1");
         ASSERT_EQ(found.size(), 4u);
         EXPECT_EQ(found[3].id, "m_1");
         EXPECT_EQ(found[3].text, "hey");
         EXPECT_EQ(found[3].parent, "");
         EXPECT_FALSE(found[3].edited);
       }},
      {"PostIdOf128Allowed", {post(id128)}, true},
      {"PostIdOf129Refused", {post(id128 + "b")}, false},
      {"PostIdWithDotRefused", {post("m.1")}, false},
      {"PostEmptyIdRefused", {post("")}, false},
      {"PostExistingIdRefused", {post("m1")}, false},
      {"PostToMissingChannelRefused",
       {A{A::SendMessage{"nope", "m9", "u1", 1, "x", {}, {}, {}, {}}}},
       false},
      {"PostTextOf65536Accepted", {post("m9", std::string(65536, 'x'))}, true},
      {"PostTextOf65537Refused", {post("m9", std::string(65537, 'x'))}, false},
      {"PostImageWidthZeroRefused",
       {post("m9", "x", {}, Attachment{Attachment::Image{"a.png", hex('a', 64), 0, 5}})},
       false},
      {"PostVideoWidthZeroAccepted",
       {post("m9", "x", {}, Attachment{Attachment::Video{"a.mp4", hex('A', 64), 0, 0, 10}})},
       true,
       [](const Document& doc) {
         // A video with zero width and height is kept with its fields unchanged, while an image of
         // width zero is refused.
         EXPECT_EQ(list_messages(doc, "c1").back().attachment,
                   (Attachment{Attachment::Video{"a.mp4", hex('A', 64), 0, 0, 10}}));
       }},
      {"PostFileTooLargeRefused",
       {post("m9", "x", {}, Attachment{Attachment::File{"a", hex('0', 64), 33554433}})},
       false},
      {"PostBlobOf63Refused",
       {post("m9", "x", {}, Attachment{Attachment::File{"a", hex('0', 63), 1}})},
       false},
      {"PostBlobWithGRefused",
       {post("m9", "x", {}, Attachment{Attachment::File{"a", hex('0', 63) + "g", 1}})},
       false},
      {"PostNameWithControlRefused",
       {post("m9", "x", {}, Attachment{Attachment::File{"a\u0085b", hex('0', 64), 1}})},
       false},
      {"ReplyToReplyRefused", {post("m9", "x", "m2")}, false},
      {"ReplyToMissingAppended",
       {post("m9", "x", "ghost")},
       true,
       [](const Document& doc) { EXPECT_EQ(list_messages(doc, "c1").back().parent, "ghost"); }},
      {"EditToSameTextNothing", {A{A::EditMessage{"c1", "m1", "hello", 7}}}, false},
      {"EditTwiceKeepsTwoEarlierTexts",
       {A{A::EditMessage{"c1", "m1", "hello world", 7}},
        A{A::EditMessage{"c1", "m1", "hi world", 8}}},
       true,
       [](const Document& doc) {
         // Each history entry pairs the edit's timestamp with the text it replaced. The edit at 7
         // saved "hello", and the edit at 8 saved "hello world".
         auto m = list_messages(doc, "c1")[0];
         EXPECT_EQ(m.text, "hi world");
         EXPECT_TRUE(m.edited);
         EXPECT_EQ(m.history, (std::vector<EarlierText>{{7, "hello"}, {8, "hello world"}}));
       }},
      {"EditMissingNothing", {A{A::EditMessage{"c1", "zz", "x", 1}}}, false},
      {"DeleteKeepsReplies",
       {A{A::DeleteMessage{"c1", "m1"}}},
       true,
       [](const Document& doc) {
         // Deleting m1 leaves its reply m2 and the empty m3, so m2 becomes first.
         auto left = list_messages(doc, "c1");
         ASSERT_EQ(left.size(), 2u);
         EXPECT_EQ(left[0].id, "m2");
       }},
      {"ReactionStoredOnce",
       {A{A::AddReaction{"c1", "m1", "👍", "u1"}}, A{A::AddReaction{"c1", "m1", "👍", "u1"}}},
       true,
       [](const Document& doc) {
         // Adding the same emoji by the same user twice stores one reaction.
         EXPECT_EQ(list_messages(doc, "c1")[0].reactions, (std::vector<Reaction>{{"👍", "u1"}}));
       }},
      {"ReactionRemoved",
       {A{A::AddReaction{"c1", "m1", "👍", "u1"}}, A{A::AddReaction{"c1", "m1", "🎉", "u1"}},
        A{A::RemoveReaction{"c1", "m1", "👍", "u1"}}},
       true,
       [](const Document& doc) {
         EXPECT_EQ(list_messages(doc, "c1")[0].reactions, (std::vector<Reaction>{{"🎉", "u1"}}));
       }},
      {"UnpinUnpinnedNothing", {A{A::PinMessage{"c1", "m1", false}}}, false},
      {"PinSets",
       {A{A::PinMessage{"c1", "m1", true}}},
       true,
       [](const Document& doc) { EXPECT_TRUE(list_messages(doc, "c1")[0].pinned); }},
      {"CreateVoiceChannelAfterSiblings",
       {A{A::CreateChannel{"w1", "k1", "c9", "talk", ChannelKind::Voice}}},
       true,
       [](const Document& doc) {
         // The new voice channel follows c1 and c2 at order 2, has an empty topic, and also gets
         // an entry in the voice map.
         const auto channels = list_channels(doc);
         const auto& made = channel(channels, "c9");
         EXPECT_EQ(made.order, 2);
         EXPECT_EQ(made.kind, ChannelKind::Voice);
         EXPECT_EQ(made.topic, "");
         // The new voice channel also gets its own map in the voice map.
         EXPECT_TRUE(get_map(doc, *get_map(doc, ObjId::root(), keys::kVoice), "c9"));
       }},
      {"CreateChannelInEmptyCategoryAtZero",
       {A{A::CreateChannel{"w1", "k9", "c9", "x", ChannelKind::Text}}},
       true,
       [](const Document& doc) { EXPECT_EQ(channel(list_channels(doc), "c9").order, 0); }},
      {"CreateCategoryOrderedLast",
       {A{A::CreateCategory{"w1", "k2", "More"}}},
       true,
       [](const Document& doc) {
         // The new category follows k1 (order 0) at order 1 and starts expanded.
         auto categories = list_categories(doc);
         ASSERT_EQ(categories.size(), 2u);
         EXPECT_EQ(categories[1].order, 1);
         EXPECT_FALSE(categories[1].collapsed);
       }},
      {"RenameCategoryAndChannel",
       {A{A::RenameCategory{"k1", "Projects"}}, A{A::RenameChannel{"c2", "ship"}}},
       true,
       [](const Document& doc) {
         EXPECT_EQ(list_categories(doc)[0].name, "Projects");
         EXPECT_EQ(channel(list_channels(doc), "c2").name, "ship");
       }},
      {"RenameMissingNothing", {A{A::RenameChannel{"zz", "x"}}}, false},
      {"DeleteCategoryMovesChannelsAfterUncategorised",
       {A{A::DeleteCategory{"k1"}}},
       true,
       [](const Document& doc) {
         // With k1 gone, its channels are uncategorised and are placed after c0 (4) and v1 (5), at
         // orders 6 and 7.
         EXPECT_TRUE(list_categories(doc).empty());
         auto channels = list_channels(doc);
         EXPECT_EQ(channel(channels, "c1").category, "");
         EXPECT_EQ(channel(channels, "c1").order, 6);
         EXPECT_EQ(channel(channels, "c2").order, 7);
       }},
      {"CollapseWhenDifferent", {A{A::SetCategoryCollapsed{"k1", false}}}, false},
      {"ReorderUpOnFirstNothing", {A{A::ReorderChannel{"c1", true}}}, false},
      {"ReorderDownSwaps",
       {A{A::ReorderChannel{"c1", false}}},
       true,
       [](const Document& doc) {
         // Moving c1 down swaps its order with c2's.
         auto channels = list_channels(doc);
         EXPECT_EQ(channel(channels, "c1").order, 1);
         EXPECT_EQ(channel(channels, "c2").order, 0);
       }},
      {"DeleteChannelRemovesEverything",
       {A{A::DeleteChannel{"v1"}}, A{A::DeleteChannel{"c1"}}},
       true,
       [](const Document& doc) {
         // Of the four channels, c0 and c2 remain. c1's messages and v1's participants are removed
         // along with their channels.
         EXPECT_EQ(list_channels(doc).size(), 2u);
         EXPECT_EQ(message_count(doc, "c1"), 0u);
         EXPECT_TRUE(list_participants(doc, "v1").empty());
       }},
      {"ArchiveWhenDifferent", {A{A::ArchiveChannel{"c1", false}}}, false},
      {"ArchiveSets",
       {A{A::ArchiveChannel{"c1", true}}},
       true,
       [](const Document& doc) { EXPECT_TRUE(channel(list_channels(doc), "c1").archived); }},
      {"MarkReadZeroOverNothing", {A{A::MarkRead{"c1", "u1", 0}}}, true},
      {"MarkReadTwiceSame",
       {A{A::MarkRead{"c1", "u1", 3}}, A{A::MarkRead{"c1", "u1", 3}}},
       true,
       [](const Document& doc) {
         // Writing 3 twice stores a single value. MarkReadZeroOverNothing shows that even 0 is
         // written when nothing was stored, unlike an empty ticket.
         auto read = *get_map(doc, *get_map(doc, ObjId::root(), keys::kRead), "c1");
         EXPECT_EQ(get_int(doc, read, "u1"), 3);
       }},
      {"AgentWorkWithSayOnTextKeepsText",
       {A{A::SetAgentWork{"c1", "m1", work_done("posted"), "thinking…"}}},
       true,
       [](const Document& doc) {
         // m1 already has text, so the "say" text does not replace it, while the work record is
         // stored.
         auto m = list_messages(doc, "c1")[0];
         EXPECT_EQ(m.text, "hello");
         EXPECT_EQ(m.work, work_done("posted"));
       }},
      {"AgentWorkSayFillsEmptyText",
       {A{A::SetAgentWork{"c1", "m3", work_done("x"), "on it"}}},
       true,
       [](const Document& doc) { EXPECT_EQ(list_messages(doc, "c1")[2].text, "on it"); }},
      {"JoinKeepsMutedState", {A{A::JoinCall{"v1", "u2"}}}, false},
      {"JoinNewParticipant",
       {A{A::JoinCall{"v1", "u1"}}},
       true,
       [](const Document& doc) {
         // A fresh participant starts unmuted and lists before u2.
         auto people = list_participants(doc, "v1");
         ASSERT_EQ(people.size(), 2u);
         EXPECT_EQ(people[0].user, "u1");
         EXPECT_FALSE(people[0].muted);
       }},
      {"Leave",
       {A{A::LeaveCall{"v1", "u2"}}},
       true,
       [](const Document& doc) { EXPECT_TRUE(list_participants(doc, "v1").empty()); }},
      {"LeaveAbsentNothing", {A{A::LeaveCall{"v1", "u7"}}}, false},
      {"CallStateWritten",
       {A{A::SetCallState{"v1", "u2", true, false, true, true}}},
       true,
       [](const Document& doc) {
         // The four flags are written in the order talking, muted, deafened, audio_only.
         auto p = list_participants(doc, "v1")[0];
         EXPECT_TRUE(p.talking);
         EXPECT_FALSE(p.muted);
         EXPECT_TRUE(p.deafened);
         EXPECT_TRUE(p.audio_only);
       }},
      {"ScreenShareWhenDifferent", {A{A::SetScreenShare{"v1", "u2", false}}}, false},
      {"TicketEmptyOverNothing", {A{A::SetCallTicket{"v1", "u2", ""}}}, false},
      {"TicketSet",
       {A{A::SetCallTicket{"v1", "u2", "t-1"}}},
       true,
       [](const Document& doc) { EXPECT_EQ(list_participants(doc, "v1")[0].ticket, "t-1"); }},
  };
}

// Case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ChatApply, ::testing::ValuesIn(apply_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ChatApplyWork, SameWorkTwiceChangesNothing) {
  Document doc = room();
  A set{A::SetAgentWork{"c1", "m1", work_done("posted"), std::nullopt}};
  ASSERT_TRUE(apply_chat_action(doc, set));
  doc.commit();
  const auto heads = doc.heads();
  // The same work applied again finds nothing different and writes no ops, so the commit keeps the
  // heads.
  ASSERT_TRUE(apply_chat_action(doc, set));
  EXPECT_EQ(doc.pending_ops(), 0u);
  doc.commit();
  EXPECT_EQ(doc.heads(), heads);
}

TEST(ChatApplyEdit, SplicesOnlyTheDifferingMiddle) {
  Document doc = room();
  // The text object's id is taken before the edit. Reading it afterwards shows that the edit
  // updates this object in place.
  auto found = find_message(doc, "c1", "m1");
  auto text = *get_text(doc, found->map, "text");
  ASSERT_TRUE(apply_chat_action(doc, A{A::EditMessage{"c1", "m1", "hellö there", 1}}));
  doc.commit();
  EXPECT_EQ(doc.text(text), "hellö there");
  // One deletion and the seven inserted characters, the history entry (map, ts, text) and the
  // edited flag: the unchanged "hell" is not rewritten.
  EXPECT_EQ(doc.changes().back().op_count, 1u + 7u + 3u + 1u);
}

}  // namespace
}  // namespace quen::chat
