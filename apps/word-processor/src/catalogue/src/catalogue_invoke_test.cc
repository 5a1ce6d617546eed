// Invoking the catalogue's operations through the action framework on a real document: binders
// build records from arguments, refusals reach the caller with their messages, and nothing is
// written unless the record applies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_test_support.h"
#include "quen/actions/door.h"
#include "quen/qdoc/blobstore.h"
#include "quen/wp/catalogue.h"

namespace quen::wp {
namespace {

using ::testing::ElementsAre;
using testing::TestDoc;
using A = WordProcessorAction;
using Code = actions::DoorError::Code;

class InvokeTest : public ::testing::Test {
 protected:
  // Invokes with a full editing view (selection, link spans) and checks the heads when it fails.
  std::expected<actions::Outcome, actions::DoorError> invoke(const WriterView& view,
                                                             std::string_view resource,
                                                             std::string_view action,
                                                             Json arguments) {
    actions::ActionRegistry registry;
    registry.add_resources(build_writer_resources(view, t_.doc()));
    register_word_processor_actions(registry);
    const auto heads = t_.doc().heads();
    auto outcome = actions::door::invoke_json(registry, resource, action, arguments,
                                              actions::DocumentRef(t_.doc()));
    t_.doc().commit();
    if (!outcome) {
      EXPECT_EQ(t_.doc().heads(), heads) << "a refused invocation wrote something";
    }
    return outcome;
  }

  TestDoc t_;
};

TEST_F(InvokeTest, ReplyBuildsTheRecordOrRefusesWithTheBindersMessage) {
  const auto p = t_.add("paragraph", "text to discuss");
  ASSERT_TRUE(t_.apply(A::AddComment{p, 0, 4, "Ann", "", "Hmm"}).has_value());
  const std::string comment = "word-processor.comment:" + t_.view().comments[0].id;

  auto refused = invoke(WriterView{}, comment, "reply", Json{{"author", "  "}, {"text", "x"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, Code::InvalidArguments);
  EXPECT_EQ(refused.error().code_text(), "quen.invalid_arguments");
  EXPECT_EQ(refused.error().message, "reply author is required and reply text is too long");

  auto missing = invoke(WriterView{}, comment, "reply", Json{{"text", "x"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, Code::InvalidArguments);

  auto replied =
      invoke(WriterView{}, comment, "reply", Json{{"author", " Bob "}, {"text", "Agreed"}});
  ASSERT_TRUE(replied.has_value()) << replied.error().message;
  const auto replies = t_.view().comments[0].replies;
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].author, "Bob");
}

TEST_F(InvokeTest, SelectionOperationsReplaceAndComment) {
  const auto a = t_.add("paragraph", "alpha beta");
  WriterView view;
  view.selection = Selection{a, a, 0, 5};
  auto commented = invoke(view, "word-processor.document", "add-comment",
                          Json{{"author", "Ann"}, {"text", "Greek"}, {"date", "2026-12-13"}});
  ASSERT_TRUE(commented.has_value()) << commented.error().message;
  EXPECT_EQ(t_.view().comments.size(), 1u);

  auto no_text = invoke(view, fmt::format("word-processor.selection:{}:0:{}:5", a, a), "replace",
                        Json::object());
  ASSERT_FALSE(no_text.has_value());
  EXPECT_EQ(no_text.error().code, Code::InvalidArguments);

  auto replaced =
      invoke(view, "word-processor.document", "replace-selection", Json{{"text", "ALPHA"}});
  ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
  EXPECT_THAT(t_.texts(), ElementsAre("ALPHA beta"));

  // The captured selection has gone stale once the block is shorter than its end.
  view.selection = Selection{a, a, 6, 40};
  auto stale = invoke(view, "word-processor.document", "replace-selection", Json{{"text", ""}});
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().code, Code::Rejected);
  EXPECT_EQ(stale.error().message, kActionRefused);
}

TEST_F(InvokeTest, HyperlinksNeedASafeTarget) {
  const auto a = t_.add("paragraph", "our site");
  WriterView view;
  view.link_spans = {Span{a, 4, 8}};
  auto refused =
      invoke(view, "word-processor.document", "set-hyperlink", Json{{"target", "http://x.org"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "hyperlink target must use https:, mailto:, or #bookmark");
  auto linked = invoke(view, "word-processor.document", "set-hyperlink",
                       Json{{"target", " https://x.org/a "}});
  ASSERT_TRUE(linked.has_value()) << linked.error().message;
  const auto marks = t_.blocks()[0].marks;
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0], (qdoc::InlineMark{"link", std::string("https://x.org/a"), 4, 8}));
}

TEST_F(InvokeTest, PlaceImageUsesStoredContentAtTheCaret) {
  const auto a = t_.add("paragraph", "before after");
  WriterView view = writer_view_for_focus(t_.doc(), std::nullopt);
  view.caret_offset = 7;
  const std::vector<uint8_t> bytes = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'};
  const std::string hash = qdoc::blobstore::put(bytes);
  auto placed = invoke(view, "word-processor.document", "place-image", Json{{"value", hash}});
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  const auto blocks = t_.blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].id, a);
  EXPECT_EQ(blocks[0].text, "before ");
  EXPECT_EQ(blocks[1].kind, "image");
  EXPECT_EQ(blocks[2].text, "after");

  const std::string unknown(64, 'f');
  auto missing = invoke(view, "word-processor.document", "place-image", Json{{"value", unknown}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, Code::InvalidArguments);
  EXPECT_EQ(missing.error().message,
            fmt::format("content `{}` is not available on this machine", unknown));
}

TEST_F(InvokeTest, WindowAndFileCommandsAreNotCarriedOutHere) {
  t_.add("heading", "Title");
  auto zoom = invoke(WriterView{}, "word-processor.document", "zoom-in", Json::object());
  ASSERT_FALSE(zoom.has_value());
  EXPECT_EQ(zoom.error().code, Code::WindowOnly);
  auto save = invoke(WriterView{}, "word-processor.document", "save", Json{{"path", "/tmp/x"}});
  ASSERT_FALSE(save.has_value());
  EXPECT_EQ(save.error().code, Code::WindowOnly);
}

TEST_F(InvokeTest, FixedRecordsOfTheTreeApply) {
  const auto a = t_.add("paragraph", "A");
  const auto img = t_.add("image", "");
  ASSERT_TRUE(invoke(writer_view_for_focus(t_.doc(), std::nullopt), "word-processor.document",
                     "insert-table", Json::object())
                  .has_value());
  EXPECT_EQ(t_.blocks().size(), 6u);
  ASSERT_TRUE(invoke(WriterView{}, "word-processor.image:" + img, "crop-inset", Json::object())
                  .has_value());
  EXPECT_EQ(t_.block(img)->attrs.at("crop_left"), qdoc::AttrValue(int64_t{250}));
  ASSERT_TRUE(
      invoke(WriterView{}, "word-processor.image:" + img, "delete", Json::object()).has_value());
  EXPECT_FALSE(t_.block(img).has_value());
  EXPECT_TRUE(t_.block(a).has_value());
}

}  // namespace
}  // namespace quen::wp
