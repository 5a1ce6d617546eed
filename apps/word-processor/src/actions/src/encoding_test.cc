#include "quen/wp/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quen/actions/door.h"
#include "quen/wp/binders.h"

namespace quen::wp {
namespace {

using A = WordProcessorAction;

// Stands in for the document: records what the applier was handed.
struct FakeDocument {
  std::vector<WordProcessorAction> applied;
};

WordProcessorApplier recording_applier() {
  return [](const WordProcessorAction& action, actions::DocumentRef document) -> Status {
    FakeDocument* doc = document.get<FakeDocument>();
    if (doc == nullptr) return fail("not a word-processor document");
    if (action.get_if<A::RemoveBlocks>() != nullptr) return fail("block `x` does not exist");
    doc->applied.push_back(action);
    return {};
  };
}

TEST(Encoding, KindsAndPayloads) {
  auto action = encode(A::InsertParagraph{"b", "t"});
  EXPECT_EQ(action.kind, "word-processor.action");
  EXPECT_EQ(action.payload, R"({"InsertParagraph":{"after":"b","text":"t"}})");
  auto operation = encode(WordProcessorOperation::ZoomReset{});
  EXPECT_EQ(operation.kind, "word-processor.operation");
  EXPECT_EQ(operation.payload, R"("ZoomReset")");
}

TEST(Decoder, RegisteredUnderTheActionKind) {
  actions::ActionRegistry registry;
  register_decoder(registry, recording_applier());
  EXPECT_TRUE(registry.knows_kind("word-processor.action"));
  EXPECT_FALSE(registry.knows_kind("word-processor.operation"));

  auto decoded = registry.decode(encode(A::ResolveComment{"k1"}));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ((*decoded)->debug(), "ResolveComment { id: \"k1\" }");
  EXPECT_FALSE((*decoded)->first_flag());
  EXPECT_TRUE((*decoded)->second_flag());
  FakeDocument doc;
  ASSERT_TRUE((*decoded)->apply(actions::DocumentRef(doc)).has_value());
  EXPECT_EQ(doc.applied, std::vector<WordProcessorAction>{A::ResolveComment{"k1"}});

  auto failed = registry.decode({"word-processor.action", R"({"ResolveComment":{}})"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, "word-processor.action");
  EXPECT_EQ(failed.error().message, "missing field `id`");
}

// The whole road through the framework: catalogue declarations, binding, enforcing the kind,
// decoding and applying.
actions::ActionRegistry catalogue() {
  actions::ActionRegistry registry;
  register_decoder(registry, recording_applier());
  actions::Resource document("word-processor.document", "word_processor.document", "Document");
  document
      .with_action(actions::ActionSpec::fixed("insert-table", "Insert table",
                                              encode(A::InsertTable{"b1", 2, 2})))
      .with_action(actions::ActionSpec::with_binder(
          "save-as", "Save document as", std::string(kOperationKind),
          {actions::ActionParam::optional_text(
              "path", "Direct filesystem path; omit to open the system file picker")},
          "path (omit to use the system file picker)", file_command_binder(FileCommand::SaveAs)))
      .with_action(actions::ActionSpec::fixed("remove", "Remove", encode(A::RemoveBlocks{{"x"}})));
  document.with_child(
      actions::Resource("word-processor.comment:k1", "word_processor.comment", "Comment by Ann")
          .with_action(actions::ActionSpec::with_binder(
              "reply", "Reply to comment", std::string(kActionKind),
              {actions::ActionParam::required_text("author", "Reply author"),
               actions::ActionParam::required_text("text", "Reply text"),
               actions::ActionParam::optional_text("date", "ISO-8601 reply date")},
              "Reply text and author, stored in the shared comment thread", reply_binder("k1"))));
  registry.add_resource(std::move(document));
  return registry;
}

TEST(DoorWithRecords, AppliesBoundAndFixedRecords) {
  auto registry = catalogue();
  FakeDocument doc;
  ASSERT_TRUE(actions::door::invoke_json(registry, "word-processor.document", "insert-table",
                                         Json::object(), actions::DocumentRef(doc)));
  ASSERT_TRUE(actions::door::invoke_json(registry, "word-processor.comment:k1", "reply",
                                         Json{{"author", " Ann "}, {"text", "yes"}},
                                         actions::DocumentRef(doc)));
  EXPECT_EQ(doc.applied,
            (std::vector<WordProcessorAction>{A::InsertTable{"b1", 2, 2},
                                              A::ReplyToComment{"k1", "Ann", "", "yes"}}));
}

TEST(DoorWithRecords, ArgumentErrorsReachTheCallerAndNothingIsWritten) {
  auto registry = catalogue();
  FakeDocument doc;
  struct Case {
    Json arguments;
    std::string message;
  };
  std::vector<Case> cases = {
      {Json{{"author", "  "}, {"text", "yes"}},
       "reply author is required and reply text is too long"},
      {Json{{"text", "yes"}}, "the argument `author` is required"},
      {Json{{"author", "A"}, {"text", "yes"}, {"mood", "happy"}},
       "`mood` is not an argument of this operation, which takes `author`, `text` and `date`"},
  };
  for (const auto& c : cases) {
    auto outcome = actions::door::invoke_json(registry, "word-processor.comment:k1", "reply",
                                              c.arguments, actions::DocumentRef(doc));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code_text(), "quen.invalid_arguments");
    EXPECT_EQ(outcome.error().message, c.message);
  }
  EXPECT_TRUE(doc.applied.empty());
}

TEST(DoorWithRecords, WindowCommandsAndRefusalsAreNotApplied) {
  auto registry = catalogue();
  FakeDocument doc;
  auto save = actions::door::invoke_json(registry, "word-processor.document", "save-as",
                                         Json{{"path", "/tmp/x"}}, actions::DocumentRef(doc));
  ASSERT_FALSE(save.has_value());
  EXPECT_EQ(save.error().code, actions::DoorError::Code::WindowOnly);
  auto removed = actions::door::invoke_json(registry, "word-processor.document", "remove",
                                            Json::object(), actions::DocumentRef(doc));
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().code, actions::DoorError::Code::Rejected);
  EXPECT_EQ(removed.error().message, "block `x` does not exist");
  EXPECT_TRUE(doc.applied.empty());
}

}  // namespace
}  // namespace quen::wp
