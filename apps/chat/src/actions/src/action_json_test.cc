/*
 * Checks the JSON codec and the encoding of chat records against exact inputs and outputs. A table
 * of DecodeCase values drives one parameterised test. A case with a record must parse to it and
 * survive a write-then-parse round trip, and a case without one must fail with the exact error
 * text. Separate tests pin the written form, operation reading with its unknown-variant message,
 * and the kinds from encode together with the decoder that register_chat_decoder installs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen/chat/action_json.h"
#include "quen/chat/encoding.h"

namespace quen::chat {
namespace {

// name becomes the test's name, so each must be unique and valid as a test name. error is compared
// only when record is empty.
struct DecodeCase {
  std::string name;
  std::string json;
  // Either the record it reads as, or the reader's error text.
  std::optional<ChatAction> record;
  std::string error;
};

class ChatActionDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ChatActionDecoding, ReadsOrRefuses) {
  const auto& c = GetParam();
  auto read = parse_chat_action(c.json);
  if (c.record) {
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, *c.record);
    // What we write reads back as the same record.
    EXPECT_EQ(parse_chat_action(write_json(*read)), *read);
  } else {
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), c.error);
  }
}

using A = ChatAction;

// Cases cover the object form with members in any order, the array form, defaulted optional
// members and nested records. They also cover each reader error: missing and duplicate fields,
// wrong array length, unknown variant and wrong type. The length message says "element" for a
// count of one and "elements" otherwise.
std::vector<DecodeCase> decode_cases() {
  return {
      {"ObjectForm",
       R"({"MarkRead":{"channel":"c1","user":"u1","count":3}})",
       A{A::MarkRead{"c1", "u1", 3}},
       {}},
      {"MembersInAnyOrderUnknownIgnored",
       R"({"MarkRead":{"count":3,"extra":[1],"user":"u1","channel":"c1"}})",
       A{A::MarkRead{"c1", "u1", 3}},
       {}},
      {"ArrayForm", R"({"ArchiveChannel":["c1",true]})", A{A::ArchiveChannel{"c1", true}}, {}},
      {"SendDefaultsOptionalMembers",
       R"({"SendMessage":{"channel":"c","id":"m","author":"u","ts":5,"text":"hi"}})",
       A{A::SendMessage{"c", "m", "u", 5, "hi", std::nullopt, std::nullopt, {}, std::nullopt}},
       {}},
      {"SendWithRecords",
       R"({"SendMessage":{"channel":"c","id":"m","author":"u","ts":5,"text":"@a","parent":"p",)"
       R"("attachment":{"File":{"name":"f","blob":"b","size":2}},)"
       R"("mentions":[{"user":"a","start":0,"len":2,"is_agent":true}],)"
       R"("reference":{"kind":"k","id":"i","label":"l","span":{"start":0,"end":1,"unit":"Bytes"}}}})",
       A{A::SendMessage{"c",
                        "m",
                        "u",
                        5,
                        "@a",
                        "p",
                        Attachment{Attachment::File{"f", "b", 2}},
                        {{"a", 0, 2, true}},
                        ResourceRef{"k", "i", "l", Span{0, 1, Span::Unit::Bytes}}}},
       {}},
      {"ChannelKindVoice",
       R"({"CreateChannel":{"workspace":"w","category":"","id":"c","name":"n","kind":"Voice"}})",
       A{A::CreateChannel{"w", "", "c", "n", ChannelKind::Voice}},
       {}},
      {"SetAgentWorkWithoutSay",
       R"({"SetAgentWork":{"channel":"c","msg":"m","work":{"state":{"state":"taken"},"since":1}}})",
       A{A::SetAgentWork{"c", "m", AgentWork{AgentWorkState{AgentWorkState::Taken{}}, 1, {}, {}},
                         std::nullopt}},
       {}},
      {"MissingFlag",
       R"({"SetCallState":{"channel":"c","user":"u","talking":true,"muted":false,"deafened":false}})",
       std::nullopt, "missing field `audio_only`"},
      {"DuplicateMember", R"({"DeleteChannel":{"id":"a","id":"b"}})", std::nullopt,
       "duplicate field `id`"},
      {"ShortArrayOfNine", R"({"SendMessage":["c","m","u",5,"hi"]})", std::nullopt,
       "invalid length 5, expected struct variant ChatAction::SendMessage with 9 elements"},
      {"ShortArrayOfOne", R"({"DeleteChannel":[]})", std::nullopt,
       "invalid length 0, expected struct variant ChatAction::DeleteChannel with 1 element"},
      {"UnknownVariant", R"({"Shout":{}})", std::nullopt,
       "unknown variant `Shout`, expected one of `SendMessage`, `EditMessage`, `DeleteMessage`, "
       "`AddReaction`, `RemoveReaction`, `PinMessage`, `CreateChannel`, `CreateCategory`, "
       "`RenameCategory`, `DeleteCategory`, `SetCategoryCollapsed`, `ReorderChannel`, "
       "`RenameChannel`, `DeleteChannel`, `ArchiveChannel`, `MarkRead`, `SetAgentWork`, "
       "`JoinCall`, `LeaveCall`, `SetCallState`, `SetScreenShare`, `SetCallTicket`"},
      {"WrongType", R"({"MarkRead":{"channel":"c","user":"u","count":"3"}})", std::nullopt,
       "invalid type: string \"3\", expected i64"},
  };
}

// Each case's name becomes its test suffix.
INSTANTIATE_TEST_SUITE_P(Cases, ChatActionDecoding, ::testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return info.param.name; });

// Absent optionals appear as null and an empty mentions list as [], so every field is present, in
// declaration order.
TEST(ChatActionJson, WritesFieldsInDeclarationOrderWithNullsAndLists) {
  A send{A::SendMessage{"c", "m", "u", 5, "hi", std::nullopt, std::nullopt, {}, std::nullopt}};
  EXPECT_EQ(write_json(send),
            R"({"SendMessage":{"channel":"c","id":"m","author":"u","ts":5,"text":"hi",)"
            R"("parent":null,"attachment":null,"mentions":[],"reference":null}})");
  EXPECT_EQ(write_json(ChatOperation{ChatOperation::RevealMessage{"w", "c", "m", std::nullopt}}),
            R"({"RevealMessage":{"workspace":"w","channel":"c","message":"m","parent":null}})");
}

TEST(ChatOperationJson, ReadsBothFormsAndListsNamesInOrder) {
  EXPECT_EQ(parse_chat_operation(R"({"OpenChannel":["w","c"]})"),
            (ChatOperation{ChatOperation::OpenChannel{"w", "c"}}));
  EXPECT_EQ(parse_chat_operation(R"({"Open":{}})").error().message(),
            "unknown variant `Open`, expected one of `OpenWorkspace`, `OpenChannel`, "
            "`OpenCategory`, `RevealMessage`, `OpenPerson`, `ImportAttachment`");
}

// The registered decoder's debug output is the variant name followed by its JSON body.
TEST(ChatActionEncoding, KindsAndTheRegisteredDecoder) {
  A action{A::DeleteChannel{"c"}};
  EXPECT_EQ(encode(action).kind, "chat.action");
  EXPECT_EQ(encode(ChatOperation{ChatOperation::OpenPerson{"u"}}).kind, "chat.operation");
  actions::ActionRegistry registry;
  register_chat_decoder(registry);
  auto decoded = registry.decode(encode(action));
  ASSERT_TRUE(decoded);
  EXPECT_EQ((*decoded)->debug(), R"(DeleteChannel {"id":"c"})");
  EXPECT_FALSE((*decoded)->first_flag());
  EXPECT_TRUE((*decoded)->second_flag());
  // A refused payload yields a DecodeError carrying the kind and the reader's message.
  auto refused = registry.decode({"chat.action", R"({"DeleteChannel":{}})"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (actions::DecodeError{"chat.action", "missing field `id`"}));
}

}  // namespace
}  // namespace quen::chat
