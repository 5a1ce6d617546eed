#include "quen/actions/context.h"

#include <gtest/gtest.h>

#include "quen/actions/invocation_id.h"
#include "quen/actions/outcome.h"
#include "quen/actions/remote.h"

namespace quen::actions {
namespace {

ActionContext agent_run() {
  ActionContext context;
  context.action_label = "Agent task";
  context.app = ActionApp{"so.quen.word-processor", "Agent"};
  context.resource = ActionResource{"", "document", "active document"};
  context.purpose = "make the title bold";
  context.group = ActionGroup{"run-1", "agent-run", "Agent run"};
  return std::move(context).with_facet("assigned-by", "Ann");
}

TEST(ActionContextTest, ChangeMessage) {
  EXPECT_EQ(agent_run().change_message(), "Agent task: make the title bold");
  ActionContext no_purpose;
  no_purpose.action_label = "Agent task";
  EXPECT_EQ(no_purpose.change_message(), "Agent task");
  ActionContext no_label;
  no_label.purpose = "tidy";
  EXPECT_EQ(no_label.change_message(), "tidy");
}

TEST(ActionContextTest, FacetsKeepOrder) {
  ActionContext context = agent_run();
  context.with_facet("priority", "high");
  EXPECT_EQ(context.facet("assigned-by"), "Ann");
  EXPECT_EQ(context.facet("priority"), "high");
  EXPECT_EQ(context.facet("missing"), std::nullopt);
  EXPECT_EQ(context.facets.back().key, "priority");
}

TEST(ActionContextTest, JsonRoundTripInFieldOrder) {
  ActionContext context = agent_run();
  Json json = context.to_json();
  EXPECT_EQ(to_json_text(json),
            R"({"action_label":"Agent task","app":{"id":"so.quen.word-processor","label":"Agent"},)"
            R"("resource":{"id":"","kind":"document","label":"active document"},)"
            R"("purpose":"make the title bold","group":{"id":"run-1","kind":"agent-run",)"
            R"("label":"Agent run"},"facets":[{"key":"assigned-by","value":"Ann"}]})");
  auto parsed = ActionContext::parse(to_json_text(json));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, context);
  auto minimal = ActionContext::parse(R"({"action_label":"x"})");
  ASSERT_TRUE(minimal.has_value());
  EXPECT_FALSE(minimal->group.has_value());
  EXPECT_TRUE(minimal->facets.empty());
}

TEST(ActionContextTest, RefusesMalformedContexts) {
  for (const char* text :
       {"", "[]", "{}", R"({"action_label":3})",
        R"({"action_label":"x","group":{"id":"g","kind":"task"}})",
        R"({"action_label":"x","facets":{}})", R"({"action_label":"x","facets":[{"key":"k"}]})",
        R"({"action_label":"x","purpose":[]})"}) {
    EXPECT_FALSE(ActionContext::parse(text).has_value()) << text;
  }
}

TEST(ActionContextTest, Nonempty) {
  EXPECT_EQ(context::nonempty("  hello \n"), "hello");
  EXPECT_EQ(context::nonempty(" \t\u00a0"), std::nullopt);
  EXPECT_EQ(context::nonempty(""), std::nullopt);
}

TEST(Outcome, ContentHashOnlyForContentResources) {
  std::string hash(64, 'a');
  EXPECT_EQ(outcome::content_hash("quen.content:" + hash), hash);
  EXPECT_EQ(outcome::content_resource_id(hash), "quen.content:" + hash);
  EXPECT_EQ(outcome::content_hash("photos.album:1"), std::nullopt);
  EXPECT_EQ(outcome::content_hash("quen.content:"), std::nullopt);
  EXPECT_EQ(outcome::content_hash("quen.content:a b"), std::nullopt);
  EXPECT_EQ(outcome::content_hash("quen.contentx:abc"), std::nullopt);
}

TEST(Remote, WorkspaceProviderRoom) {
  EXPECT_TRUE(remote::workspace_provider_room("quen.workspace"));
  EXPECT_TRUE(
      remote::workspace_provider_room("quen.workspace:67e55044-10b1-426f-9247-bb680e5fe0c8"));
  EXPECT_FALSE(
      remote::workspace_provider_room("quen.workspace:67E55044-10B1-426F-9247-BB680E5FE0C8"));
  EXPECT_FALSE(remote::workspace_provider_room("quen.workspace:"));
  EXPECT_FALSE(remote::workspace_provider_room("quen.workspaces"));
  EXPECT_FALSE(remote::workspace_provider_room("12"));
  EXPECT_FALSE(remote::workspace_provider_room(""));
}

TEST(InvocationIdTest, FreshIdsAreDistinctAndCanonical) {
  InvocationId a = InvocationId::new_id();
  InvocationId b = InvocationId::new_id();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.text().size(), 36u);
  EXPECT_EQ(InvocationId::parse(a.text()), a);
  EXPECT_EQ(InvocationId::parse("not an id"), std::nullopt);
}

}  // namespace
}  // namespace quen::actions
