#include "quen/wp/binders.h"

#include <gtest/gtest.h>

#include <string>

#include "quen/wp/action_json.h"
#include "quen/wp/encoding.h"
#include "quen/wp/hyperlink.h"

namespace quen::wp {
namespace {

using A = WordProcessorAction;
using actions::ActionArgs;

ActionArgs args(Json values) { return ActionArgs(std::move(values)); }

TEST(ReplyBinder, AuthorTrimmedAndTextLimit) {
  auto reply = bind_reply("k1", args({{"author", "  Ann \t"}, {"text", "ok"}, {"date", "d"}}));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, WordProcessorAction(A::ReplyToComment{"k1", "Ann", "d", "ok"}));

  EXPECT_EQ(bind_reply("k1", args({{"author", "   "}, {"text", "x"}})).error().message(),
            "reply author is required and reply text is too long");
  EXPECT_FALSE(bind_reply("k1", args({{"text", "x"}})).has_value());

  std::string limit;
  for (int i = 0; i < 1'000'000; ++i) limit += (i % 2 == 0) ? "é" : "a";
  auto at_limit = bind_reply("k1", args({{"author", "A"}, {"text", limit}}));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->get_if<A::ReplyToComment>()->date, "");
  EXPECT_EQ(bind_reply("k1", args({{"author", "A"}, {"text", limit + "b"}})).error().message(),
            "reply author is required and reply text is too long");
}

TEST(AddCommentBinder, UsesTheCapturedSelection) {
  auto comment = bind_add_comment({"b1", 2, 5}, args({{"author", "Bob "}, {"text", "hmm"}}));
  ASSERT_TRUE(comment.has_value());
  EXPECT_EQ(*comment, WordProcessorAction(A::AddComment{"b1", 2, 5, "Bob", "", "hmm"}));
  EXPECT_EQ(bind_add_comment({"b1", 2, 5}, args({{"author", "\u3000"}})).error().message(),
            "comment author is required and comment text is too long");
}

TEST(ReplaceSelectionBinder, EmptyTextDeletesAbsentTextRefuses) {
  Selection selection{"a", "b", 2, 5};
  auto empty = bind_replace_selection(Region::Header, selection, args({{"text", ""}}));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, WordProcessorAction(A::ReplaceSelection{Region::Header, "a", 2, "b", 5, ""}));
  EXPECT_EQ(bind_replace_selection(Region::Body, selection, args(Json::object())).error().message(),
            "replacement text is required");
  EXPECT_EQ(bind_replace_selection(Region::Body, selection, args({{"text", 3}})).error().message(),
            "replacement text is required");
}

TEST(HyperlinkBinder, StoresTheTrimmedTarget) {
  std::vector<Span> spans = {{"b1", 0, 4}};
  auto link = bind_hyperlink(Region::Body, spans, args({{"target", "  https://example.com/x "}}));
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(*link, WordProcessorAction(A::SetMark{
                       Region::Body, spans, "link", MarkValue::Str("https://example.com/x"), {}}));
  EXPECT_EQ(bind_hyperlink(Region::Body, spans, args({{"target", "http://example.com"}}))
                .error()
                .message(),
            "hyperlink target must use https:, mailto:, or #bookmark");
}

struct LinkCase {
  const char* name;
  std::string target;
  bool allowed;
};

class HyperlinkRule : public ::testing::TestWithParam<LinkCase> {};

TEST_P(HyperlinkRule, Decides) {
  EXPECT_EQ(hyperlink_target_allowed(GetParam().target), GetParam().allowed) << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HyperlinkRule,
    ::testing::Values(LinkCase{"bookmark", "#section-2_b", true},
                      LinkCase{"bookmark_128", "#" + std::string(128, 'a'), true},
                      LinkCase{"bookmark_129", "#" + std::string(129, 'a'), false},
                      LinkCase{"hash_alone", "#", false}, LinkCase{"bookmark_dot", "#a.b", false},
                      LinkCase{"bookmark_non_ascii", "#caf\xc3\xa9", false},
                      LinkCase{"https", "https://example.com", true},
                      LinkCase{"https_path_query", "https://example.com/a/b?c=d#e", true},
                      LinkCase{"https_upper_scheme", "HTTPS://example.com", true},
                      LinkCase{"https_user", "https://ann@example.com/", false},
                      LinkCase{"https_password", "https://ann:pw@example.com/", false},
                      LinkCase{"https_empty_user", "https://:pw@example.com/", false},
                      LinkCase{"https_no_host", "https://", false},
                      LinkCase{"https_no_slashes", "https:example.com", false},
                      LinkCase{"https_space", "https://example.com/a b", false},
                      LinkCase{"http", "http://example.com", false},
                      LinkCase{"javascript", "javascript:alert(1)", false},
                      LinkCase{"relative", "example.com/page", false},
                      LinkCase{"surrounding_space", " https://example.com", false},
                      LinkCase{"empty", "", false},
                      LinkCase{"mailto", "mailto:ann@example.com", true},
                      LinkCase{"mailto_query", "mailto:ann@example.com?subject=hi", true},
                      LinkCase{"mailto_upper", "MAILTO:ann@example.com", true},
                      LinkCase{"mailto_at_first", "mailto:@example.com", false},
                      LinkCase{"mailto_at_last", "mailto:ann@", false},
                      LinkCase{"mailto_no_at", "mailto:ann", false},
                      LinkCase{"mailto_at_before_query", "mailto:ann?x=@y", false},
                      LinkCase{"mailto_space", "mailto:a nn@example.com", false},
                      LinkCase{"mailto_authority", "mailto://ann@example.com", false},
                      LinkCase{"too_long", "https://example.com/" + std::string(2029, 'a'), false},
                      LinkCase{"longest", "https://example.com/" + std::string(2028, 'a'), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceContentBinder, LooksTheHashUp) {
  ContentLookup lookup = [](std::string_view hash) -> std::optional<StoredContent> {
    if (hash == "png") return StoredContent{{0x89, 'P', 'N', 'G'}, 640, 0};
    return std::nullopt;
  };
  auto placed = bind_place_content("b1", 3, "png", lookup);
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(*placed,
            WordProcessorAction(A::InsertImage{"b1", 3, {0x89, 'P', 'N', 'G'}, 640, std::nullopt}));
  EXPECT_EQ(bind_place_content("b1", 3, "gone", lookup).error().message(),
            "content `gone` is not available on this machine");
  EXPECT_EQ(bind_place_content("b1", 3, "png", nullptr).error().message(),
            "content `png` is not available on this machine");
}

TEST(FileCommandBinder, PathTrimmedOrNone) {
  EXPECT_EQ(bind_file_command(FileCommand::SaveAs, args({{"path", "   "}})),
            WordProcessorOperation(WordProcessorOperation::SaveAs{std::nullopt}));
  EXPECT_EQ(bind_file_command(FileCommand::Open, args({{"path", " /tmp/a.qdoc "}})),
            WordProcessorOperation(WordProcessorOperation::Open{"/tmp/a.qdoc"}));
  EXPECT_EQ(bind_file_command(FileCommand::Save, args(Json::object())),
            WordProcessorOperation(WordProcessorOperation::Save{std::nullopt}));
}

TEST(FrameworkBinders, EncodeRecordsOrTheArgumentError) {
  auto refused = reply_binder("k1")(args({{"author", ""}}));
  EXPECT_EQ(refused.kind, "quen.invalid_arguments");
  EXPECT_EQ(refused.payload, "reply author is required and reply text is too long");
  auto built = reply_binder("k1")(args({{"author", "A"}, {"text", "t"}}));
  EXPECT_EQ(built.kind, "word-processor.action");
  EXPECT_EQ(built.payload,
            R"({"ReplyToComment":{"comment":"k1","author":"A","date":"","text":"t"}})");
  auto command = file_command_binder(FileCommand::SaveAs)(args({{"path", "x"}}));
  EXPECT_EQ(command.kind, "word-processor.operation");
  EXPECT_EQ(command.payload, R"({"SaveAs":{"path":"x"}})");
  auto content = place_content_binder("b", 0, nullptr)("h");
  EXPECT_EQ(content.kind, "quen.invalid_arguments");
  EXPECT_EQ(content.payload, "content `h` is not available on this machine");
  EXPECT_EQ(hyperlink_binder(Region::Body, {})(args({{"target", "#x"}})).kind,
            "word-processor.action");
  EXPECT_EQ(replace_selection_binder(Region::Body, {})(args(Json::object())).payload,
            "replacement text is required");
  EXPECT_EQ(add_comment_binder({})(args({{"author", ""}})).payload,
            "comment author is required and comment text is too long");
}

}  // namespace
}  // namespace quen::wp
