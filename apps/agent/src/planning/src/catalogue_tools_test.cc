#include "quen/agent/planning/catalogue_tools.h"

#include <gtest/gtest.h>

#include "quen/agent/planning/build_catalogue.h"
#include "test_entries.h"

namespace quen::agent {
namespace {

using namespace testing_entries;

ActionCatalogue catalogue_fixture() {
  auto post = brokered(
      with_params(entry("chat.channel:1", "post", "Post message", "General", "chat.channel"),
                  {text_param("text"),
                   actions::ActionParam::optional_text("tone", "How it sounds")
                       .with_choices({"warm", "dry"}),
                   actions::ActionParam::optional_param("tags", actions::ParamType::Array, "Labels")
                       .with_schema(Json{{"type", "array"}, {"maxItems", 3}})}),
      4);
  post.application = "chat";
  post.description = "Posts to the channel";

  auto image =
      entry("word-processor.image:i1", "delete", "Delete image", "Image", "word_processor.image");
  image.availability = actions::Availability::unavailable("stale", "the image is gone");
  image.contract.confirmation = actions::ConfirmationPolicy::phrase("delete \"it\"");

  ActionCatalogue catalogue;
  catalogue.entries = {
      post,
      entry("word-processor.document", "zoom-in", "Zoom in"),
      image,
      consuming(entry("word-processor.document", "place-image", "Place image")),
      launcher_entry(*find_known_application_by_namespace("photos"), true),
  };
  catalogue.resources = {
      {"chat.channel:1", "chat.channel", "General", {"Pinned: launch on Friday", "Members: 3"}}};
  catalogue.open_applications = {"word-processor"};
  return catalogue;
}

std::string run(std::string_view tool, const Json& input, const ActionCatalogue& catalogue,
                ConversationState& state) {
  return run_tool(tool, input, catalogue, state);
}

TEST(ListApplications, CountsOpenAndOpeners) {
  ConversationState state;
  EXPECT_EQ(run("list_applications", nullptr, catalogue_fixture(), state),
            "the conversation (chat) — open, exporting 1 operation; ask `list_operations` with "
            "application=\"chat\" for them.\n"
            "the photo editor (photos) — not open, exporting 0 operations. None of what it can "
            "do is here to be named yet — opening it is what puts its operations on the list: "
            "`photos.app#open`, which opens onto the content this room already denotes. Leave "
            "its argument null: that content is filled in from what is here.\n"
            "the word processor (word-processor) — open, exporting 3 operations; ask "
            "`list_operations` with application=\"word-processor\" for them.\n");
  // The opener is plannable from this reply alone.
  EXPECT_EQ(state.listed, (ListedOperations{"none", "photos.app#open"}));
}

TEST(ListApplications, OpenButEmptyAndUnopenable) {
  ActionCatalogue catalogue;
  catalogue.open_applications = {"word-processor", "notes"};
  catalogue.entries = {
      launcher_entry(*find_known_application_by_namespace("word-processor"), false)};
  ConversationState state;
  EXPECT_EQ(run("list_applications", Json::object(), catalogue, state),
            "the conversation (chat) — not open, exporting 0 operations, and there is no opening "
            "it from here.\n"
            "notes (notes) — open, exporting 0 operations.\n"
            "the photo editor (photos) — not open, exporting 0 operations, and there is no "
            "opening it from here.\n"
            "the word processor (word-processor) — open, exporting 0 operations. Nothing is open "
            "in it, so none of what it can do is here to be named yet — opening it is what puts "
            "its operations on the list: `word-processor.app#open`.\n");
}

TEST(ListOperations, EverythingWithHeadersPerRunOfResource) {
  ConversationState state;
  EXPECT_EQ(run("list_operations", Json::object(), catalogue_fixture(), state),
            "\nchat.channel:1 — General (chat.channel)\n"
            "  broker:4:chat.channel:1#post — Post message; takes 3 structured arguments (ask "
            "`describe_operation` for the schema)\n"
            "\nword-processor.document — Document (word_processor.document)\n"
            "  word-processor.document#zoom-in — Zoom in\n"
            "\nword-processor.image:i1 — Image (word_processor.image)\n"
            "  word-processor.image:i1#delete — Delete image; currently unavailable: the image is "
            "gone\n"
            "\nword-processor.document — Document (word_processor.document)\n"
            "  word-processor.document#place-image — Place image; takes what an earlier step "
            "produced, not words\n"
            "\nphotos.app — the photo editor (applications.app)\n"
            "  photos.app#open — open the photo editor; takes what an earlier step produced, not "
            "words\n");
  EXPECT_EQ(state.listed.size(), 6u);
}

TEST(ListOperations, FiltersCombine) {
  ConversationState state;
  EXPECT_EQ(
      run("list_operations", Json{{"application", "word-processor"}, {"search", " IMAGE   place "}},
          catalogue_fixture(), state),
      "\nword-processor.document — Document (word_processor.document)\n"
      "  word-processor.document#place-image — Place image; takes what an earlier step "
      "produced, not words\n");
  EXPECT_EQ(state.listed, (ListedOperations{"none", "word-processor.document#place-image"}));

  // The description is searched too; a search of spaces matches everything.
  EXPECT_NE(run("list_operations", Json{{"search", "CHANNEL posts"}}, catalogue_fixture(), state)
                .find("broker:4:chat.channel:1#post"),
            std::string::npos);
  EXPECT_EQ(run("list_operations", Json{{"search", "   "}}, catalogue_fixture(), state),
            run("list_operations", Json::object(), catalogue_fixture(), state));
  EXPECT_EQ(run("list_operations", Json{{"kind", "word_processor.image"}, {"application", 4}},
                catalogue_fixture(), state),
            "\nword-processor.image:i1 — Image (word_processor.image)\n"
            "  word-processor.image:i1#delete — Delete image; currently unavailable: the image is "
            "gone\n");
}

TEST(ListOperations, NothingMatches) {
  ConversationState state;
  EXPECT_EQ(run("list_operations",
                Json{{"search", "Foo"}, {"kind", "x"}, {"resource", "r"}, {"application", "notes"}},
                catalogue_fixture(), state),
            "Nothing matches application=notes, resource=r, kind=x, search=foo.");
  EXPECT_EQ(run("list_operations", Json{{"application", "notes"}}, catalogue_fixture(), state),
            "Nothing matches application=notes.");
  EXPECT_EQ(run("list_operations", nullptr, ActionCatalogue{}, state),
            "Nothing matches anything — this room exports nothing the agent may perform.");
  EXPECT_EQ(state.listed, ListedOperations{"none"});
}

TEST(ListOperations, SixtyOneMatchesListSixty) {
  ActionCatalogue catalogue;
  for (int i = 1; i <= 61; ++i) {
    catalogue.entries.push_back(entry("photos.album:a", fmt::format("op-{:02}", i),
                                      fmt::format("Op {}", i), "Trips", "photos.album"));
  }
  ConversationState state;
  std::string reply = run("list_operations", Json::object(), catalogue, state);
  std::string expected = "\nphotos.album:a — Trips (photos.album)\n";
  for (int i = 1; i <= 60; ++i) {
    expected += fmt::format("  photos.album:a#op-{:02} — Op {}\n", i, i);
  }
  expected +=
      "\n… and 1 more not listed. Ask again with a narrower application=, kind=, resource= or "
      "search= to reach them — they are not out of reach, only out of this reply.\n";
  EXPECT_EQ(reply, expected);
  EXPECT_EQ(state.listed.size(), 61u);
  EXPECT_FALSE(state.listed.contains("photos.album:a#op-61"));
  EXPECT_TRUE(state.listed.contains("photos.album:a#op-60"));
}

TEST(DescribeOperation, ParametersChoicesConstraintsAndFacts) {
  ConversationState state;
  EXPECT_EQ(
      run("describe_operation", Json{{"operation", "broker:4:chat.channel:1#post"}},
          catalogue_fixture(), state),
      "broker:4:chat.channel:1#post\n"
      "  does: Post message\n"
      "  to: General (chat.channel)\n"
      "  in: chat\n"
      "  the application says: Posts to the channel\n"
      "  availability: available\n"
      "  contract: permission=Write; risk=Low; confirmation=None; retry=AtMostOnce; "
      "reversible=false; execution=Immediate; result=None\n"
      "  structured arguments:\n"
      "    text: text (required) — Words to use\n"
      "    tone: text (optional) — How it sounds; choices: warm, dry\n"
      "    tags: array (optional) — Labels; constraints: {\"type\":\"array\",\"maxItems\":3}\n"
      "  Pass one JSON object containing exactly the parameters above.\n"
      "  about General: Pinned: launch on Friday\n"
      "  about General: Members: 3\n");
  // Describing does not make an operation plannable.
  EXPECT_EQ(state.listed, ListedOperations{"none"});
}

TEST(DescribeOperation, UnavailableNoArgumentsAndContent) {
  ConversationState state;
  const auto catalogue = catalogue_fixture();
  EXPECT_EQ(run("describe_operation", Json{{"operation", "word-processor.image:i1#delete"}},
                catalogue, state),
            "word-processor.image:i1#delete\n"
            "  does: Delete image\n"
            "  to: Image (word_processor.image)\n"
            "  in: word-processor\n"
            "  availability: unavailable (stale) — the image is gone\n"
            "  contract: permission=Write; risk=Low; confirmation=Phrase { phrase: \"delete "
            "\\\"it\\\"\" }; retry=AtMostOnce; reversible=false; execution=Immediate; "
            "result=None\n"
            "  arguments: none. Pass {}.\n");
  EXPECT_EQ(run("describe_operation", Json{{"operation", "word-processor.document#place-image"}},
                catalogue, state),
            "word-processor.document#place-image\n"
            "  does: Place image\n"
            "  to: Document (word_processor.document)\n"
            "  in: word-processor\n"
            "  availability: available\n"
            "  contract: permission=Write; risk=Low; confirmation=None; retry=AtMostOnce; "
            "reversible=false; execution=Immediate; result=None\n"
            "  structured arguments:\n"
            "    value: text (required) — Content produced before\n"
            "  arguments: produced content, not words. It must be bound from the prior step.\n");
}

TEST(RunTool, ProblemsAreReplies) {
  ConversationState state;
  const auto catalogue = catalogue_fixture();
  EXPECT_EQ(run("describe_operation", Json{{"operation", 3}}, catalogue, state),
            "describe_operation needs an `operation`.");
  EXPECT_EQ(run("describe_operation", "word-processor.document#zoom-in", catalogue, state),
            "describe_operation needs an `operation`.");
  EXPECT_EQ(run("describe_operation", Json{{"operation", "x#y"}}, catalogue, state),
            "Nothing matches the operation x#y.");
  EXPECT_EQ(run("plan", Json::object(), catalogue, state), "There is no tool called plan.");
}

TEST(ToolDefinitions, ByteForByte) {
  ListedOperations listed = {"none", "word-processor.document#zoom-in",
                             "broker:4:chat.channel:1#post"};
  const std::string expected =
      R"([{"name":"list_applications","description":"Every application in this room. Says which are open and which are not, and how many operations each is exporting right now. An application exporting nothing has nothing open in it yet — opening it onto something is an ordinary step, and what it does is put that application's own operations on the list. Call this first when the request might involve an application you have not seen.","input_schema":{"type":"object","properties":{},"additionalProperties":false}},{"name":"list_operations","description":"What can be done in this room, right now. Every filter is optional and they combine; with none of them you get everything, capped. Use `kind` to ask what may be done to a kind of thing in any application at all (`files.entry`, `word_processor.section`), `resource` for one named thing, `application` for one application, and `search` to match the applications' own words. The ids that come back are the only ones `plan` will accept.","input_schema":{"type":"object","properties":{"application":{"type":"string","description":"One application's namespace, as `list_applications` gives it."},"resource":{"type":"string","description":"One resource id, for everything that may be done to that one thing."},"kind":{"type":"string","description":"A resource kind, for everything that may be done to that kind of thing in any application."},"search":{"type":"string","description":"Words to match against the applications' own labels and descriptions."}},"additionalProperties":false}},{"name":"describe_operation","description":"One operation in full: what the application says it does, what it does it to, whether performing it needs an argument, and — when it does — the application's own prompt for that argument and its own example of one. Also what the publishing resource says about itself, which is where an application states a fact it has no operation to hang on. Call this before planning any operation that takes an argument — the example and the facts are what make the value computable rather than guessed.","input_schema":{"type":"object","properties":{"operation":{"type":"string","description":"The id of an operation a listing returned."}},"required":["operation"],"additionalProperties":false}},{"name":"plan","description":"The answer. The operations to perform, in the order the request asks for them — one for a request that asks for one thing, which is most of them, and at most 8. Call this exactly once, when you know what to do. Every `operation` must be an id a listing actually returned; nothing else can be named here.","input_schema":{"type":"object","properties":{"steps":{"type":"array","items":{"type":"object","properties":{"operation":{"type":"string","enum":["broker:4:chat.channel:1#post","none","word-processor.document#zoom-in"],"description":"The operation to perform, or \"none\" for a step whose operation cannot be named yet because the application that would export it is not open — that step is asked again after the open, against what that application then publishes."},"arguments":{"type":"object","description":"The complete JSON argument object described by `describe_operation`, keyed by the application's parameter names. Use {} for a nullary operation. Values retain their declared JSON types; never stringify numbers, booleans, arrays, objects or null. When the descriptor's confirmation policy is Confirm, also include `confirm: true`; for Phrase include `confirmation_phrase` with the exact phrase. Those two names are invocation metadata, not app parameters."}},"required":["operation","arguments"],"additionalProperties":false}},"why":{"type":"string","description":"One short clause."},"then":{"anyOf":[{"type":"string"},{"type":"null"}],"description":"What the request still asks for that nothing you were shown can express yet, in the request's own words — the rest of the sentence, after the steps you named. Use it when opening an application is what would put the needed operation on the list, since that operation cannot be named until it is open. Null when the steps you named already do all of it."}},"required":["steps","why","then"],"additionalProperties":false}}])";
  EXPECT_EQ(to_json_text(tool_definitions(listed, kMaxPlanSteps)), expected);
}

}  // namespace
}  // namespace quen::agent
