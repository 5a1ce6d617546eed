/*
 * Tests the chat document model as a parameterized suite, where each Case gets a fresh Document
 * and runs its own checks, plus one plain test of the record JSON text. The cases cover the
 * "seeded" claim, default values read from wrong or unknown entries, get-or-create over a scalar,
 * both stored forms of agent work, trace ordering, writes that change nothing, dropped and legacy
 * steps, and appending and finding messages. Helpers build a message map under messages/c1 and
 * write step maps directly, so older forms can be staged without going through write_agent_work.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen/chat/agent_work.h"
#include "quen/chat/listing.h"
#include "quen/chat/messages.h"
#include "quen/chat/records_json.h"

namespace quen::chat {
namespace {

using automerge::ObjType;

// Uses EXPECT rather than ASSERT because gtest allows ASSERT only in functions returning void, and
// this helper returns a value.
ObjId must(Result<ObjId> id) {
  EXPECT_TRUE(id.has_value());
  return *id;
}

// A message map under messages/c1 at index 0, to hang work records on.
ObjId message_map(Document& doc) {
  auto messages = must(map_at(doc, ObjId::root(), keys::kMessages));
  auto list = must(list_at(doc, messages, "c1"));
  // Inserts a new map at index 0 of the c1 list, created when missing, to hold one work record.
  return *doc.insert_object(list, 0, ObjType::Map);
}

ObjId work_map(Document& doc, const ObjId& message) { return must(map_at(doc, message, "work")); }

// A present of nullopt leaves the "present" entry unset, to stage a step carrying no flag. A
// failed ASSERT here returns only from this helper, not from the test.
void put_step(Document& doc, const ObjId& work, const std::string& key, std::optional<bool> present,
              int64_t sequence, const std::string& outcome) {
  auto trace = must(map_at(doc, work, "trace"));
  auto step = must(map_at(doc, trace, key));
  if (present) {
    ASSERT_TRUE(doc.put(step, std::string("present"), *present));
  }
  ASSERT_TRUE(doc.put(step, std::string("sequence"), sequence));
  ASSERT_TRUE(doc.put(step, std::string("resource"), "chat.channel:" + key));
  ASSERT_TRUE(doc.put(step, std::string("label"), "Step " + key));
  ASSERT_TRUE(doc.put(step, std::string("outcome"), outcome));
}

// An unreadable work record gives an empty list, so comparisons still run.
std::vector<std::string> step_ids(const std::optional<AgentWork>& work) {
  std::vector<std::string> ids;
  if (work)
    for (const auto& step : work->trace) ids.push_back(step.id);
  return ids;
}

// The current outcome form as JSON text; the bare word "applied" is the older form.
const std::string kApplied = R"({"outcome":"applied"})";

struct Case {
  std::string name;
  std::function<void(Document&)> check;
};

class DocumentModel : public ::testing::TestWithParam<Case> {};

TEST_P(DocumentModel, Reads) {
  Document doc;
  // Each case runs against its own empty Document, so the cases share no state.
  GetParam().check(doc);
}

std::vector<Case> cases() {
  return {
      {"SeededTrueClaims",
       [](Document& doc) {
         ASSERT_TRUE(doc.put(ObjId::root(), std::string("seeded"), true));
         // Only the boolean true under "seeded" claims the document.
         EXPECT_TRUE(is_chat_document(doc));
       }},
      {"SeededFalseOrTextDoesNotClaim",
       [](Document& doc) {
         // An empty document, a false flag and the string "true" all leave the document unclaimed.
         EXPECT_FALSE(is_chat_document(doc));
         ASSERT_TRUE(doc.put(ObjId::root(), std::string("seeded"), false));
         EXPECT_FALSE(is_chat_document(doc));
         ASSERT_TRUE(doc.put(ObjId::root(), std::string("seeded"), "true"));
         EXPECT_FALSE(is_chat_document(doc));
       }},
      {"StatusesAndChannelKinds",
       [](Document& doc) {
         // "busy" and the integer 3 both read as Available; the assertions expect the users listed
         // in id order u1 to u5.
         auto users = must(map_at(doc, ObjId::root(), keys::kUsers));
         for (auto [id, status] :
              {std::pair{"u1", "busy"}, {"u2", "idle"}, {"u3", "dnd"}, {"u4", "offline"}}) {
           auto user = must(map_at(doc, users, id));
           ASSERT_TRUE(doc.put(user, std::string("status"), status));
         }
         auto u5 = must(map_at(doc, users, "u5"));
         ASSERT_TRUE(doc.put(u5, std::string("status"), int64_t{3}));
         auto listed = list_users(doc);
         ASSERT_EQ(listed.size(), 5u);
         EXPECT_EQ(listed[0].status, UserStatus::Available);
         EXPECT_EQ(listed[1].status, UserStatus::Idle);
         EXPECT_EQ(listed[2].status, UserStatus::Dnd);
         EXPECT_EQ(listed[3].status, UserStatus::Offline);
         EXPECT_EQ(listed[4].status, UserStatus::Available);

         auto channels = must(map_at(doc, ObjId::root(), keys::kChannels));
         // The kind match is case-sensitive: only "voice" gives Voice, while "Voice" and "text"
         // give Text.
         for (auto [id, kind] : {std::pair{"a", "Voice"}, {"b", "voice"}, {"c", "text"}}) {
           auto channel = must(map_at(doc, channels, id));
           ASSERT_TRUE(doc.put(channel, std::string("kind"), kind));
         }
         auto listed_channels = list_channels(doc);
         ASSERT_EQ(listed_channels.size(), 3u);
         EXPECT_EQ(listed_channels[0].kind, ChannelKind::Text);
         EXPECT_EQ(listed_channels[1].kind, ChannelKind::Voice);
         EXPECT_EQ(listed_channels[2].kind, ChannelKind::Text);
       }},
      {"WrongTypesReadAsDefaults",
       [](Document& doc) {
         auto channels = must(map_at(doc, ObjId::root(), keys::kChannels));
         // A scalar under channels is not listed, so one channel remains; its wrongly typed name,
         // order and archived read as "", 0 and false.
         ASSERT_TRUE(doc.put(channels, std::string("not-a-map"), "x"));
         auto channel = must(map_at(doc, channels, "c"));
         ASSERT_TRUE(doc.put(channel, std::string("name"), int64_t{5}));
         ASSERT_TRUE(doc.put(channel, std::string("order"), "7"));
         ASSERT_TRUE(doc.put(channel, std::string("archived"), "yes"));
         auto listed = list_channels(doc);
         ASSERT_EQ(listed.size(), 1u);
         EXPECT_EQ(listed[0].name, "");
         EXPECT_EQ(listed[0].order, 0);
         EXPECT_FALSE(listed[0].archived);
       }},
      {"GetOrCreateReplacesAScalar",
       [](Document& doc) {
         // A scalar at "read" is replaced by a map, and a second get-or-create returns that same
         // map.
         ASSERT_TRUE(doc.put(ObjId::root(), std::string("read"), "junk"));
         auto first = must(map_at(doc, ObjId::root(), keys::kRead));
         auto second = must(map_at(doc, ObjId::root(), keys::kRead));
         EXPECT_EQ(first, second);
         EXPECT_TRUE(get_map(doc, ObjId::root(), keys::kRead).has_value());
       }},
      {"OlderStateFormWhenTransitionUnreadable",
       [](Document& doc) {
         auto m = message_map(doc);
         auto work = work_map(doc, m);
         // The transition text does not parse, so the older state map is read, with since taken
         // from the work map. Changing the kind to an unknown word then makes the whole record
         // unreadable.
         ASSERT_TRUE(doc.put(work, std::string("transition"), "{not json"));
         auto state = must(map_at(doc, work, "state"));
         ASSERT_TRUE(doc.put(state, std::string("kind"), "doing"));
         ASSERT_TRUE(doc.put(state, std::string("did"), "drafted"));
         ASSERT_TRUE(doc.put(state, std::string("about"), "the reply"));
         ASSERT_TRUE(doc.put(work, std::string("since"), int64_t{42}));
         auto read = read_agent_work(doc, m);
         ASSERT_TRUE(read);
         EXPECT_EQ(read->state, (AgentWorkState{AgentWorkState::Doing{"drafted", "the reply"}}));
         EXPECT_EQ(read->since, 42);
         EXPECT_FALSE(read->reasoning);
         ASSERT_TRUE(doc.put(state, std::string("kind"), "thinking"));
         EXPECT_FALSE(read_agent_work(doc, m));
       }},
      {"CurrentFormWithReasoning",
       [](Document& doc) {
         auto m = message_map(doc);
         auto work = work_map(doc, m);
         // Current form: the state variant is tagged by its "state" member. A reasoning text
         // without "why" still parses, with why empty, and the text null reads as no reasoning.
         ASSERT_TRUE(doc.put(work, std::string("transition"),
                             R"({"state":{"state":"waiting","app":"photos"},"since":9})"));
         ASSERT_TRUE(doc.put(work, std::string("reasoning"), R"({"route":"floor"})"));
         auto read = read_agent_work(doc, m);
         ASSERT_TRUE(read);
         EXPECT_EQ(read->state, (AgentWorkState{AgentWorkState::Waiting{"photos"}}));
         EXPECT_EQ(read->since, 9);
         ASSERT_TRUE(read->reasoning);
         EXPECT_EQ(read->reasoning->route, AgentReasoning::Route::Floor);
         EXPECT_EQ(read->reasoning->why, "");
         ASSERT_TRUE(doc.put(work, std::string("reasoning"), "null"));
         EXPECT_FALSE(read_agent_work(doc, m)->reasoning);
       }},
      {"OlderReasoningMapCountsOnlyWhenPresent",
       [](Document& doc) {
         auto m = message_map(doc);
         auto work = work_map(doc, m);
         // The older reasoning map is ignored until "present" is true, and an unknown route drops
         // it again.
         ASSERT_TRUE(
             doc.put(work, std::string("transition"), R"({"state":{"state":"taken"},"since":1})"));
         auto reasoning = must(map_at(doc, work, "reasoning"));
         ASSERT_TRUE(doc.put(reasoning, std::string("route"), "model"));
         ASSERT_TRUE(doc.put(reasoning, std::string("why"), "asked"));
         EXPECT_FALSE(read_agent_work(doc, m)->reasoning);
         ASSERT_TRUE(doc.put(reasoning, std::string("present"), true));
         EXPECT_EQ(read_agent_work(doc, m)->reasoning,
                   (AgentReasoning{AgentReasoning::Route::Model, "asked"}));
         ASSERT_TRUE(doc.put(reasoning, std::string("route"), "elsewhere"));
         EXPECT_FALSE(read_agent_work(doc, m)->reasoning);
       }},
      {"TraceKeysPresenceAndOutcomes",
       [](Document& doc) {
         auto m = message_map(doc);
         auto work = work_map(doc, m);
         ASSERT_TRUE(doc.put(work, std::string("transition"),
                             R"({"state":{"state":"refused"},"since":1})"));
         // Of seven staged steps four are kept. "gone" is not present, "unmarked" has no flag and
         // "maybe" has an unknown outcome. "00000001" with bare "applied" gets the legacy id,
         // "why-not" takes its reason from its map, and "negative" is clamped to sequence 0 and
         // sorts first.
         put_step(doc, work, "00000001", true, 1, "applied");
         put_step(doc, work, "step-a", true, 2, kApplied);
         put_step(doc, work, "gone", false, 3, kApplied);
         put_step(doc, work, "unmarked", std::nullopt, 4, kApplied);
         put_step(doc, work, "maybe", true, 5, "maybe");
         put_step(doc, work, "why-not", true, 6, "refused");
         auto trace = must(map_at(doc, work, "trace"));
         // The reason is added after put_step, which writes no "why" entry.
         ASSERT_TRUE(doc.put(must(map_at(doc, trace, "why-not")), std::string("why"), "no room"));
         put_step(doc, work, "negative", true, -4, kApplied);
         auto read = read_agent_work(doc, m);
         EXPECT_EQ(step_ids(read), (std::vector<std::string>{"negative", "legacy_step_00000001",
                                                             "step-a", "why-not"}));
         EXPECT_EQ(read->trace[0].sequence, 0u);
         EXPECT_EQ(read->trace[1].outcome, (AgentStepOutcome{AgentStepOutcome::Applied{}}));
         EXPECT_EQ(read->trace[3].outcome,
                   (AgentStepOutcome{AgentStepOutcome::Refused{"no room"}}));
       }},
      {"EqualSequencesOrderById",
       [](Document& doc) {
         auto m = message_map(doc);
         auto work = work_map(doc, m);
         ASSERT_TRUE(
             doc.put(work, std::string("transition"), R"({"state":{"state":"taken"},"since":1})"));
         // Steps b and a tie at sequence 3, so the id breaks the tie, and c with sequence 1 comes
         // first.
         put_step(doc, work, "b", true, 3, kApplied);
         put_step(doc, work, "a", true, 3, kApplied);
         put_step(doc, work, "c", true, 1, kApplied);
         EXPECT_EQ(step_ids(read_agent_work(doc, m)), (std::vector<std::string>{"c", "a", "b"}));
       }},
      {"WritingTwiceChangesNothingAndDroppedStepsStay",
       [](Document& doc) {
         auto m = message_map(doc);
         // Committing first means pending_ops below counts only what the second write adds.
         doc.commit();
         AgentWork work{AgentWorkState{AgentWorkState::Done{"posted"}},
                        77,
                        AgentReasoning{AgentReasoning::Route::Model, "because"},
                        {{"s1", 1, "chat.channel:c1", "Post message",
                          AgentStepOutcome{AgentStepOutcome::Applied{}}},
                         {"s2", 2, "chat.channel:c2", "Rename channel",
                          AgentStepOutcome{AgentStepOutcome::Refused{"gone"}}}}};
         ASSERT_TRUE(write_agent_work(doc, m, work));
         doc.commit();
         EXPECT_EQ(read_agent_work(doc, m), work);
         const auto heads = doc.heads();
         // The identical second write must add no operations and leave the heads unchanged after
         // commit.
         ASSERT_TRUE(write_agent_work(doc, m, work));
         EXPECT_EQ(doc.pending_ops(), 0u);
         doc.commit();
         EXPECT_EQ(doc.heads(), heads);

         // Dropping s2 reads back as the shorter trace, yet its map keeps label and sequence with
         // "present" false.
         AgentWork shorter = work;
         shorter.trace.pop_back();
         ASSERT_TRUE(write_agent_work(doc, m, shorter));
         EXPECT_EQ(read_agent_work(doc, m), shorter);
         auto trace = *get_map(doc, *get_map(doc, m, "work"), "trace");
         auto dropped = *get_map(doc, trace, "s2");
         EXPECT_EQ(get_bool(doc, dropped, "present"), false);
         EXPECT_EQ(get_string(doc, dropped, "label"), "Rename channel");
         EXPECT_EQ(get_int(doc, dropped, "sequence"), 2);
       }},
      {"LegacyStepRewrittenUnderItsOwnKey",
       [](Document& doc) {
         auto m = message_map(doc);
         auto work = work_map(doc, m);
         ASSERT_TRUE(
             doc.put(work, std::string("transition"), R"({"state":{"state":"taken"},"since":1})"));
         // The legacy key reads as id "legacy_step_00000000"; writing it back with a new outcome
         // must reuse "00000000" and create no second key.
         put_step(doc, work, "00000000", true, 0, "asked");
         auto read = *read_agent_work(doc, m);
         read.trace[0].outcome = AgentStepOutcome{AgentStepOutcome::Applied{}};
         ASSERT_TRUE(write_agent_work(doc, m, read));
         auto trace = *get_map(doc, work, "trace");
         EXPECT_EQ(doc.keys(trace), (std::vector<std::string>{"00000000"}));
         EXPECT_EQ(read_agent_work(doc, m), read);
       }},
      {"AppendAndFindMessages",
       [](Document& doc) {
         Message first;
         first.id = "m1";
         first.author = "u1";
         first.ts = 10;
         first.text = "hello @dev";
         // "hello " is six bytes, so the mention of "@dev" starts at byte 6 with length 4.
         first.mentions = {{"u2", 6, 4, false}};
         first.reference =
             ResourceRef{"word-processor.section", "s1", "Intro", Span{0, 4, Span::Unit::Bytes}};
         first.attachment = Attachment{Attachment::File{"a.pdf", std::string(64, 'a'), 12}};
         first.history = {{5, "hallo"}};
         first.reactions = {{"👍", "u3"}};
         Message second = first;
         second.id = "m2";
         second.parent = "m1";
         second.attachment.reset();
         second.reference.reset();
         second.work = AgentWork{AgentWorkState{AgentWorkState::Taken{}}, 3, std::nullopt, {}};
         ASSERT_TRUE(append_message(doc, "c1", first));
         ASSERT_TRUE(append_message(doc, "c1", second));
         // Both messages, with optional parts set and cleared, must read back equal to what was
         // appended, in append order.
         EXPECT_EQ(list_messages(doc, "c1"), (std::vector<Message>{first, second}));
         EXPECT_EQ(message_count(doc, "c1"), 2u);
         // A channel with no list counts zero messages.
         EXPECT_EQ(message_count(doc, "nowhere"), 0u);
         auto found = find_message(doc, "c1", "m2");
         ASSERT_TRUE(found);
         // The second appended message is found at list index 1; an unknown id or a channel
         // without it gives nullopt.
         EXPECT_EQ(found->index, 1u);
         EXPECT_FALSE(find_message(doc, "c1", "m3"));
         EXPECT_FALSE(find_message(doc, "c2", "m1"));
       }},
  };
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentModel, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ChatRecordsJson, WritesMembersInOrderAndReadsBothForms) {
  AgentWork work{AgentWorkState{AgentWorkState::Doing{"d", "a"}},
                 5,
                 std::nullopt,
                 {{"s", 1, "r", "l", AgentStepOutcome{AgentStepOutcome::Refused{"w"}}}}};
  // Members appear in declaration order, an absent reasoning is written as null, and each variant
  // is an object tagged by its "state" or "outcome" member.
  EXPECT_EQ(record_text(work),
            R"({"state":{"state":"doing","did":"d","about":"a"},"since":5,"reasoning":null,)"
            R"("trace":[{"id":"s","sequence":1,"resource":"r","label":"l",)"
            R"("outcome":{"outcome":"refused","why":"w"}}]})");
  // Reading the written text gives back an equal record.
  EXPECT_EQ(parse_record<AgentWork>(record_text(work)), work);
  // The array form is read by position, in declaration order.
  EXPECT_EQ(parse_record<Mention>(R"(["u",1,2,true])"), (Mention{"u", 1, 2, true}));
  // is_agent has no default, so leaving it out fails with this message.
  EXPECT_EQ(parse_record<Mention>(R"({"user":"u","start":1,"len":2})").error().message(),
            "missing field `is_agent`");
  // Missing id and sequence take their defaults and the unknown member "x" is ignored, so the step
  // parses with an empty id.
  EXPECT_EQ(
      parse_record<AgentStep>(R"({"resource":"r","label":"l","outcome":{"outcome":"asked"},"x":1})")
          ->id,
      "");
  // A doing state without "about" does not parse, since about has no default.
  EXPECT_FALSE(
      parse_record<StoredAgentTransition>(R"({"state":{"state":"doing","did":"x"},"since":1})"));
}

}  // namespace
}  // namespace quen::chat
