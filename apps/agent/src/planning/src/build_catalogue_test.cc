#include "quen/agent/planning/build_catalogue.h"

#include <gtest/gtest.h>

#include "quen/actions/outcome.h"
#include "test_catalogue_fixtures.h"

namespace quen::agent {
namespace {

using actions::ActionSpec;
using actions::EncodedAction;
using actions::Resource;

const collab::PermissionContext& kInvited = testing_catalogue::kInvitedAgent;
const collab::PermissionContext& kNobody = testing_catalogue::kNobodyAllowed;
using testing_catalogue::brokered_operation;

ActionSpec edit(std::string name, std::string label,
                actions::Permission permission = actions::Permission::Write) {
  auto spec = ActionSpec::fixed(std::move(name), std::move(label),
                                EncodedAction{"word-processor.action", "\"Noop\""});
  spec.contract.permission = permission;
  return spec;
}

actions::ActionRegistry writer_registry() {
  actions::ActionRegistry registry;
  registry.add_resource(
      Resource("word-processor.document", "word_processor.document", "Document")
          .with_action(edit("zoom-in", "Zoom in", actions::Permission::Read))
          .with_action(edit("insert-table", "Insert table"))
          .with_action(edit("purge", "Purge history", actions::Permission::Admin))
          .with_child(Resource("word-processor.section:h1", "word_processor.section", "Intro")
                          .with_action(edit("align-left", "Align left"))
                          .with_child(Resource("word-processor.note:n1", "word_processor.note",
                                               "1: a footnote")))
          .with_child(Resource("word-processor.bookmark:top", "word_processor.bookmark", "top")));
  return registry;
}

std::vector<std::string> ids(const ActionCatalogue& catalogue) {
  std::vector<std::string> out;
  for (const auto& entry : catalogue.entries) out.push_back(operation_id(entry));
  return out;
}

TEST(ParseProviderId, DecimalWithOptionalPlus) {
  EXPECT_EQ(parse_provider_id("12"), 12u);
  EXPECT_EQ(parse_provider_id("+12"), 12u);
  EXPECT_EQ(parse_provider_id("0"), 0u);
  EXPECT_EQ(parse_provider_id("18446744073709551615"), UINT64_MAX);
  for (const char* text :
       {"", "+", "-3", " 12", "12 ", "1a", "++1", "18446744073709551616", "quen.workspace"}) {
    EXPECT_EQ(parse_provider_id(text), std::nullopt) << text;
  }
}

TEST(BrokeredEntries, ProviderTextsAndSkippedRecords) {
  const std::string room = "quen.workspace:67e55044-10b1-426f-9247-bb680e5fe0c8";
  std::vector<BrokeredRecord> records = {
      {"12", "chat", brokered_operation("chat.channel:1", "post")},
      {"+7", "chat", brokered_operation("chat.channel:1", "pin")},
      {"peer-nine", "chat", brokered_operation("chat.channel:1", "skipped")},
      {room, "photos", brokered_operation("photos.album:1", "add")},
      {"12", "chat", std::nullopt},
      {"quen.workspace:not-a-room", "chat", brokered_operation("chat.channel:1", "skipped")},
  };
  auto catalogue = build_task_catalogue(records);
  EXPECT_EQ(ids(catalogue), (std::vector<std::string>{"broker:12:chat.channel:1#post",
                                                      "broker:7:chat.channel:1#pin",
                                                      "broker:0:photos.album:1#add"}));
  EXPECT_EQ(catalogue.entries[2].application, "photos");
  EXPECT_EQ(catalogue.entries[2].action_label, "Brokered add");
  EXPECT_TRUE(catalogue.resources.empty());
  EXPECT_TRUE(catalogue.open_applications.empty());
}

TEST(BuildCatalogue, NothingOpenGivesBrokeredEntriesAndThreeLaunchers) {
  std::vector<BrokeredRecord> records = {
      {"3", "chat", brokered_operation("chat.channel:1", "post")}};
  auto catalogue = build_catalogue({records, {}, kInvited, false});
  EXPECT_EQ(ids(catalogue),
            (std::vector<std::string>{"broker:3:chat.channel:1#post", "word-processor.app#open",
                                      "chat.app#open", "photos.app#open"}));
  const auto& launcher = catalogue.entries[2];
  EXPECT_EQ(launcher.application, "chat");
  EXPECT_EQ(launcher.resource_kind, "applications.app");
  EXPECT_EQ(launcher.resource_label, "the conversation");
  EXPECT_EQ(launcher.action_label, "open the conversation");
  EXPECT_EQ(launcher.description,
            "the conversation is not open in this room, so none of what it can do is here to be "
            "named yet. Opening it is what puts its own operations on this list.");
  EXPECT_EQ(launcher.contract, (actions::Contract{}));
  EXPECT_TRUE(launcher.params.empty());
  EXPECT_FALSE(launcher.consumes_content());
  EXPECT_EQ(launcher_target(launcher), "chat");
}

TEST(BuildCatalogue, OpenApplicationsSurveyedFilteredAndMerged) {
  std::vector<BrokeredRecord> records = {
      {"5", "word-processor", brokered_operation("word-processor.document", "insert-table")}};
  std::vector<OpenApplication> open;
  open.push_back({"word-processor", writer_registry(), "word-processor.document"});
  open.push_back({"chat", actions::ActionRegistry{}, std::nullopt});

  auto catalogue = build_catalogue({records, open, kInvited, true});
  EXPECT_EQ(ids(catalogue),
            (std::vector<std::string>{
                // The brokered twin stands for the local insert-table, in the brokered position.
                "broker:5:word-processor.document#insert-table",
                // The recipes come first among the word processor's own entries.
                "table", "caption", "heading",
                // Admin-level "purge" is above an invited agent's level.
                "word-processor.document#zoom-in", "word-processor.section:h1#align-left",
                // Chat is open but publishes nothing, so it can still be opened; photos is not
                // open. Both launchers take the content the word processor offers.
                "chat.app#open", "photos.app#open"}));
  EXPECT_EQ(catalogue.open_applications, (std::vector<std::string>{"word-processor", "chat"}));
  EXPECT_EQ(catalogue.resources,
            (std::vector<ResourceSummary>{
                {"word-processor.document", "word_processor.document", "Document", {"top"}},
                {"word-processor.section:h1", "word_processor.section", "Intro", {"1: a footnote"}},
                {"word-processor.note:n1", "word_processor.note", "1: a footnote", {}},
                {"word-processor.bookmark:top", "word_processor.bookmark", "top", {}}}));

  const auto& local = catalogue.entries[4];
  EXPECT_EQ(local.transport, Transport::local());
  EXPECT_EQ(local.application, "word-processor");
  EXPECT_EQ(local.resource_label, "Document");

  const auto& launcher = catalogue.entries[7];
  ASSERT_EQ(launcher.params.size(), 1u);
  EXPECT_EQ(launcher.params[0].name, "value");
  EXPECT_EQ(launcher.params[0].type, actions::ParamType::Resource);
  EXPECT_TRUE(launcher.params[0].required);
  EXPECT_EQ(launcher.params[0].prompt, "The content to open it onto");
  EXPECT_TRUE(launcher.consumes_content());
}

TEST(BuildCatalogue, RecipeEntriesCarryTheirKeys) {
  auto recipes = recipe_entries();
  ASSERT_EQ(recipes.size(), 3u);
  EXPECT_EQ(operation_id(recipes[0]), "table");
  EXPECT_EQ(recipes[0].application, "word-processor");
  EXPECT_EQ(recipes[0].action_label, "Turn the bullets above into a table");
  EXPECT_EQ(recipes[0].description,
            "Turn the run of bullets immediately above the instruction into a table.");
  EXPECT_EQ(recipes[1].action_label, "Add a caption under the first image");
  EXPECT_EQ(recipes[2].action_label, "Structure the draft: title and section headings");
  for (const auto& recipe : recipes) EXPECT_TRUE(recipe.params.empty());
}

TEST(BuildCatalogue, WithoutPermissionsOnlyBrokeredAndLaunchersRemain) {
  std::vector<OpenApplication> open;
  open.push_back({"word-processor", writer_registry(), std::nullopt});
  auto catalogue = build_catalogue({{}, open, kNobody, true});
  EXPECT_EQ(ids(catalogue), (std::vector<std::string>{"chat.app#open", "photos.app#open"}));
}

TEST(Permitted, LevelsAndLaunchers) {
  using actions::Permission;
  auto reader = collab::PermissionContext::from_capabilities({{"A"}}, {{"A", "x", "invited"}});
  EXPECT_TRUE(permitted(reader, "word-processor.document", "zoom-in", Permission::None));
  EXPECT_TRUE(permitted(reader, "word-processor.document", "x", Permission::Write));
  EXPECT_FALSE(permitted(reader, "word-processor.document", "x", Permission::Invite));
  EXPECT_FALSE(permitted(reader, "word-processor.document", "x", Permission::Admin));
  // A launcher-shaped operation asks to open the application, whatever its level.
  EXPECT_TRUE(permitted(reader, "app.chat", "open", Permission::Admin));
  EXPECT_FALSE(permitted(kNobody, "app.chat", "open", Permission::None));
}

TEST(LauncherTarget, Shapes) {
  EXPECT_EQ(launcher_target("app.chat", "open"), "chat");
  EXPECT_EQ(launcher_target("photos.app", "open"), "photos");
  EXPECT_EQ(launcher_target("app.x.y", "open"), "x.y");
  EXPECT_EQ(launcher_target("photos.app", "close"), std::nullopt);
  EXPECT_EQ(launcher_target("app.", "open"), std::nullopt);
  EXPECT_EQ(launcher_target(".app", "open"), std::nullopt);
  EXPECT_EQ(launcher_target("photos.apps", "open"), std::nullopt);
  EXPECT_EQ(launcher_target("photos", "open"), std::nullopt);
}

TEST(FindEntry, FindsTheFirstEntryWhoseOperationIdIsTheTextExactly) {
  auto local = [](std::string resource, std::string action) {
    CatalogueEntry entry;
    entry.resource_id = std::move(resource);
    entry.action_name = std::move(action);
    return entry;
  };
  auto brokered = [&](uint64_t provider, std::string resource, std::string action) {
    CatalogueEntry entry = local(std::move(resource), std::move(action));
    entry.transport = Transport::brokered(provider);
    return entry;
  };
  auto recipe = [&](std::string key) {
    CatalogueEntry entry = local("word-processor.document", std::move(key));
    entry.transport = Transport::recipe();
    return entry;
  };
  const std::vector<CatalogueEntry> entries = {
      brokered(12, "chat.channel:1", "post"),
      brokered(0, "photos.album:a#b", "add"),
      brokered(18446744073709551615u, "x", "y"),
      recipe("table"),
      local("word-processor.document", "zoom-in"),
      local("word-processor.document", "zoom-in"),
      local("a#b", "c"),
      local("a", "b#c"),
      local("", "open"),
      local("chat.app", ""),
  };
  // Every entry's own id, and texts that come near one.
  std::vector<std::string> ids;
  for (const auto& entry : entries) ids.push_back(operation_id(entry));
  for (const char* near : {"",
                           "#",
                           "table#",
                           "word-processor.document#table",
                           "word-processor.document#zoom",
                           "word-processor.document#zoom-in ",
                           "word-processor.document zoom-in",
                           "broker:12:",
                           "broker:12:chat.channel:1",
                           "broker:012:chat.channel:1#post",
                           "broker:1:chat.channel:1#post",
                           "broker:12chat.channel:1#post",
                           "broker:+12:chat.channel:1#post",
                           "broker:x#y",
                           "broker:18446744073709551615:x#y",
                           "broker:18446744073709551616:x#y",
                           "chat.channel:1#post",
                           "photos.album:a#b#add",
                           "a#b#c",
                           "#open",
                           "chat.app#",
                           "zoom-in"}) {
    ids.push_back(near);
  }
  for (const auto& id : ids) {
    const CatalogueEntry* expected = nullptr;
    for (const auto& entry : entries) {
      if (operation_id(entry) == id) {
        expected = &entry;
        break;
      }
    }
    EXPECT_EQ(find_entry(entries, id), expected) << id;
  }
  EXPECT_EQ(find_entry(entries, "a#b#c"), &entries[6]);
  EXPECT_EQ(find_entry(entries, "word-processor.document#zoom-in"), &entries[4]);
}

TEST(OpenApplicationHooks, AdapterHooksBuildTheInput) {
  struct FakeDocument {
    std::string name;
  } document{"doc"};
  auto table = adapter_table_without_hooks();
  ASSERT_EQ(table[0].application->namespace_name, "word-processor");
  std::optional<std::string> focused;
  table[0].hooks.registry = [&](actions::DocumentRef ref, const EditingFocus& focus) {
    focused = focus.block;
    EXPECT_EQ(ref.get<FakeDocument>()->name, "doc");
    return writer_registry();
  };
  table[0].hooks.openable_content = [](actions::DocumentRef) {
    return std::optional<std::string>("word-processor.document");
  };
  auto open = open_application(table[0], actions::DocumentRef(document), EditingFocus{"p7"});
  EXPECT_EQ(focused, "p7");
  EXPECT_EQ(open.namespace_name, "word-processor");
  EXPECT_EQ(open.registry.resources().size(), 1u);
  EXPECT_EQ(open.openable_content, "word-processor.document");

  // Hooks left empty publish nothing.
  auto empty = open_application(table[1], actions::DocumentRef(document), EditingFocus{});
  EXPECT_EQ(empty.namespace_name, "chat");
  EXPECT_TRUE(empty.registry.resources().empty());
}

}  // namespace
}  // namespace quen::agent
