/*
 * Tests the chat catalogue in three ways: against a golden listing of a fixture document, on
 * workspace capping and ordering, and on what its binders produce. The fixture writes raw map
 * entries into a document. render flattens the resource tree into indented text that shows each
 * action's contract, params and payload, and compares it with a file under testdata. Setting
 * QUEN_UPDATE_GOLDEN rewrites that file before the comparison. bound finds a binder action in a
 * registry, binds JSON arguments and parses the record it yields.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quen/actions/door.h"
#include "quen/chat/action_json.h"
#include "quen/chat/catalogue.h"
#include "quen/chat/document.h"
#include "quen/chat/listing.h"
#include "quen/chat/messages.h"

namespace quen::chat {
namespace {

using automerge::ScalarValue;

// Gets or creates the root map, then the entity's map under it. ASSERT_TRUE returns from this void
// function at the first refused put.
void put_entity(Document& doc, std::string_view root_key, const std::string& id,
                std::vector<std::pair<std::string, ScalarValue>> values) {
  auto root = *map_at(doc, ObjId::root(), root_key);
  auto map = *map_at(doc, root, id);
  for (auto& [key, value] : values) ASSERT_TRUE(doc.put(map, key, value));
}

// Ten workspaces; w01 is current and holds voice channels (one with the acting user muted in the
// call), an archived channel, a channel without a name and a collapsed category; w03 holds 80
// channels, which spend the budget; 30 users.
Document fixture_room() {
  Document doc;
  // The seeded flag is what marks the document as a chat document.
  EXPECT_TRUE(doc.put(ObjId::root(), std::string("seeded"), true));
  // w02's blank name exercises the "Workspace" fallback. The padded names exercise trimming.
  for (int w = 0; w < 10; ++w) {
    put_entity(doc, keys::kWorkspaces, fmt::format("w{:02}", w),
               {{"name", w == 2 ? std::string("   ") : fmt::format(" Space {} ", w)},
                {"glyph", "S"},
                {"order", int64_t{w}}});
  }
  auto channel = [&](std::string id, std::string ws, std::string category, std::string name,
                     std::string kind, int64_t order, bool archived = false) {
    put_entity(doc, keys::kChannels, id,
               {{"workspace", ws},
                {"category", category},
                {"name", name},
                {"kind", kind},
                {"order", order},
                {"archived", archived}});
  };
  channel("general", "w01", "", "general", "text", 2);
  channel("launch", "w01", "k-work", " launch ", "text", 1);
  channel("old", "w01", "k-work", "old-plans", "text", 3, true);
  channel("blank", "w01", "", "", "text", 4);
  channel("lounge", "w01", "", "lounge", "voice", 0);
  channel("standup", "w01", "k-work", "standup", "voice", 5);
  channel("random", "w00", "", "random", "text", 0);
  // The orders run from 80 down to 1, so sorting reverses the bulk channels' key order.
  for (int i = 0; i < 80; ++i) {
    channel(fmt::format("bulk{:02}", i), "w03", "", fmt::format("topic-{}", i), "text", 80 - i);
  }
  channel("later", "w05", "", "later", "text", 0);
  put_entity(doc, keys::kCategories, "k-work",
             {{"workspace", "w01"}, {"name", "Work"}, {"order", int64_t{1}}, {"collapsed", false}});
  put_entity(
      doc, keys::kCategories, "k-arch",
      {{"workspace", "w01"}, {"name", "Archive"}, {"order", int64_t{0}}, {"collapsed", true}});
  put_entity(doc, keys::kCategories, "k-w00",
             {{"workspace", "w00"}, {"name", "Misc"}, {"order", int64_t{0}}});
  // Never appears: w03's channels spend the remaining budget before categories are reached.
  put_entity(doc, keys::kCategories, "k-w03",
             {{"workspace", "w03"}, {"name", "Never listed"}, {"order", int64_t{0}}});
  // u07 has an empty name, and only u29 is an agent.
  for (int u = 0; u < 30; ++u) {
    put_entity(
        doc, keys::kUsers, fmt::format("u{:02}", u),
        {{"name", u == 7 ? std::string() : fmt::format("Person {}", u)}, {"agent", u == 29}});
  }
  // In lounge, u01 is muted and audio-only, so the acting user sees
  // leave/unmute/deafen/enable-camera there. In standup, only u02 is present, so u01 is offered
  // join.
  auto voice = *map_at(doc, ObjId::root(), keys::kVoice);
  auto call = *map_at(doc, voice, "lounge");
  auto me = *map_at(doc, call, "u01");
  for (auto [key, value] : {std::pair{"talking", false},
                            {"muted", true},
                            {"deafened", false},
                            {"audio_only", true},
                            {"sharing", false}}) {
    EXPECT_TRUE(doc.put(me, std::string(key), value));
  }
  auto other = *map_at(doc, *map_at(doc, voice, "standup"), "u02");
  EXPECT_TRUE(doc.put(other, std::string("talking"), true));
  // Three messages in general, so its mark-read action records 3.
  for (int m = 0; m < 3; ++m) {
    Message message;
    message.id = fmt::format("m{}", m);
    message.author = "u00";
    message.text = "text";
    EXPECT_TRUE(append_message(doc, "general", message));
  }
  doc.commit();
  return doc;
}

// Binder payloads print only their kind, since their closure has no text form.
std::string payload_text(const actions::Payload& payload) {
  return std::visit(
      [](const auto& p) -> std::string {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, actions::FixedPayload>) {
          return fmt::format("{} {}", p.action.kind, p.action.payload);
        } else if constexpr (std::is_same_v<T, actions::WindowCommand>) {
          return fmt::format("window {} {}", p.command.kind, p.command.payload);
        } else if constexpr (std::is_same_v<T, actions::BinderPayload>) {
          return fmt::format("binder {}", p.kind);
        } else {
          return fmt::format("content {}", p.kind);
        }
      },
      payload);
}

// Indents two spaces per depth level. Each action's params and payload go on its own line.
void render(const actions::Resource& resource, int depth, std::ostringstream& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out << indent << resource.id << " [" << resource.kind << "] \"" << resource.label << "\"\n";
  for (const auto& action : resource.actions) {
    out << indent << "  - " << action.name << " \"" << action.label << "\" "
        << actions::debug(action.contract.permission) << "/" << actions::debug(action.contract.risk)
        << "/" << actions::debug(action.contract.retry)
        << (action.contract.reversible ? "/reversible" : "");
    for (const auto& param : action.params) {
      out << " (" << param.name << ": " << param.prompt << ")";
    }
    out << " " << payload_text(action.payload) << "\n";
  }
  for (const auto& child : resource.children) render(child, depth + 1, out);
}

// Counts workspaces and their direct children, which is exactly what the budget spends. Call
// resources are grandchildren and are not counted.
size_t count_budgeted(const std::vector<actions::Resource>& resources) {
  size_t n = 0;
  for (const auto& workspace : resources) {
    // Skips People, which is outside the budget.
    if (workspace.kind != "chat.workspace") continue;
    n += 1 + workspace.children.size();
  }
  return n;
}

TEST(ChatCatalogue, FixtureRoomEqualsTheReviewedListing) {
  Document doc = fixture_room();
  // Acting user u01 with w01 current and no members, so no mentions would be recognised.
  ChatView view{"u01", "w01", {}};
  const auto resources = build_chat_resources(view, doc);
  std::ostringstream listing;
  for (const auto& resource : resources) render(resource, 0, listing);

  const std::string path = std::string(QUEN_SOURCE_DIR) +
                           "/apps/chat/src/catalogue/src/testdata/fixture_room_catalogue.txt";
  if (std::getenv("QUEN_UPDATE_GOLDEN")) std::ofstream(path) << listing.str();
  // A missing golden file reads as empty, and the comparison then fails.
  std::ifstream golden(path);
  std::stringstream expected;
  expected << golden.rdbuf();
  EXPECT_EQ(listing.str(), expected.str());

  // The shape the listing must have whatever its details.
  ASSERT_EQ(resources.size(), 5u);  // four workspaces fit the budget, then People
  EXPECT_EQ(resources[0].id, "chat.workspace:w01");
  EXPECT_EQ(resources[1].id, "chat.workspace:w00");
  // Matches the budget trace: 9 + 3 + 1 + 59.
  EXPECT_EQ(count_budgeted(resources), 72u);
  // 23 of the 30 users.
  EXPECT_EQ(resources.back().children.size(), 23u);
}

TEST(ChatCatalogue, TenWorkspacesListEightCurrentFirst) {
  Document doc;
  for (int w = 0; w < 10; ++w) {
    put_entity(doc, keys::kWorkspaces, fmt::format("w{}", w), {{"name", "x"}});
  }
  // Keys w0 to w9 with w7 current. Eight workspaces are kept, then People.
  auto resources = build_chat_resources(ChatView{"", "w7", {}}, doc);
  ASSERT_EQ(resources.size(), 9u);
  EXPECT_EQ(resources[0].id, "chat.workspace:w7");
  // Index 7 is w6: w7 moved to the front and w8 and w9 were cut.
  EXPECT_EQ(resources[7].id, "chat.workspace:w6");
  EXPECT_EQ(resources[8].id, "chat.people");
}

// Invokes a binder operation of the fixture room and returns the record it built.
ChatAction bound(const actions::ActionRegistry& registry, const std::string& resource,
                 const std::string& name, const Json& arguments) {
  const auto* found = actions::resource::find(registry.resources(), resource);
  EXPECT_NE(found, nullptr);
  const auto* spec = found->find_action(name);
  EXPECT_NE(spec, nullptr);
  // std::get requires the action to be a binder; a fixed or window action would throw
  // bad_variant_access.
  const auto& binder = std::get<actions::BinderPayload>(spec->payload);
  auto args = actions::ActionArgs::bind_json(spec->params, arguments);
  EXPECT_TRUE(args);
  auto encoded = binder.bind(*args);
  auto action = parse_chat_action(encoded.payload);
  EXPECT_TRUE(action) << encoded.payload;
  return *action;
}

TEST(ChatCatalogue, BindersTrimNamesAndMakeIds) {
  Document doc = fixture_room();
  // The registry's view comes from agent_view: w00 first, an empty user, and all 30 users as
  // mention candidates.
  auto registry = chat_registry(doc);
  // "   " trims to nothing, so the fallback name "new-channel" is used.
  auto channel = bound(registry, "chat.workspace:w00", "new-channel", Json{{"Name", "   "}});
  const auto& created = *channel.get<ChatAction::CreateChannel>();
  EXPECT_EQ(created.name, "new-channel");
  EXPECT_EQ(created.workspace, "w00");
  EXPECT_EQ(created.category, "");
  EXPECT_TRUE(created.id.starts_with("c_"));
  // The "c_" prefix plus 32 UUID characters.
  EXPECT_EQ(created.id.size(), 2u + 32u);
  auto category = bound(registry, "chat.workspace:w00", "new-category", Json{{"Name", " "}});
  EXPECT_EQ(category.get<ChatAction::CreateCategory>()->name, "New Category");
  EXPECT_TRUE(category.get<ChatAction::CreateCategory>()->id.starts_with("cat_"));
  auto renamed = bound(registry, "chat.channel:general", "rename", Json{{"Name", "  ship  "}});
  EXPECT_EQ(renamed.get<ChatAction::RenameChannel>()->name, "ship");

  auto posted = bound(registry, "chat.channel:general", "post",
                      Json{{"Message", "  hi @Person 29 and @person 3 "}});
  const auto& send = *posted.get<ChatAction::SendMessage>();
  EXPECT_EQ(send.text, "  hi @Person 29 and @person 3 ");  // used unchanged
  EXPECT_TRUE(send.id.starts_with("m_"));
  // Empty because agent_view leaves the user unset.
  EXPECT_EQ(send.author, "");
  // Only checks that the timestamp comes from the current wall clock.
  EXPECT_GT(send.ts, 1700000000);
  EXPECT_EQ(send.mentions, (std::vector<Mention>{{"u29", 5, 10, true}, {"u03", 20, 9, false}}));
}

}  // namespace
}  // namespace quen::chat
