// The kept catalogue must give what a full build gives after every kind of change to what a
// catalogue is made of, and must not survey again what did not change.
#include "quen/agent/planning/kept_catalogue.h"

#include <gtest/gtest.h>

#include <functional>

#include "test_catalogue_fixtures.h"

namespace quen::agent {
namespace {

using actions::ActionSpec;
using actions::EncodedAction;
using actions::Resource;

using testing_catalogue::brokered_operation;
using testing_catalogue::kInvitedAgent;
using testing_catalogue::kNobodyAllowed;

ActionSpec operation(std::string name, actions::Permission permission) {
  auto spec = ActionSpec::fixed(name, "Do " + name, EncodedAction{"any.action", "\"Noop\""});
  spec.contract.permission = permission;
  return spec;
}

// One application open in the room as a test drives it: each version of its document publishes
// different resources and operations.
struct RoomApplication {
  std::string namespace_name;
  int version = 1;
  bool publishes = true;
  bool openable = false;
  bool keyed = true;  // the adapter says what its registry was built from

  // Each version publishes one to three items, so that a part grows and shrinks as versions
  // follow each other.
  actions::ActionRegistry registry() const {
    actions::ActionRegistry registry;
    if (!publishes) return registry;
    const std::string v = std::to_string(version);
    Resource document(namespace_name + ".document", namespace_name + ".document", "Document " + v);
    document.with_action(operation("edit", actions::Permission::Write))
        .with_action(operation("purge", actions::Permission::Admin));
    for (int item = 0; item <= version % 3; ++item) {
      const std::string id = v + "-" + std::to_string(item);
      document.with_child(Resource(namespace_name + ".item:" + id, namespace_name + ".item", "Item")
                              .with_action(operation("open-" + id, actions::Permission::Read)));
    }
    document.with_child(
        Resource(namespace_name + ".fact", namespace_name + ".fact", "version " + v));
    registry.add_resource(std::move(document));
    return registry;
  }
  // What the document is in this version, as an adapter keys it.
  SourceKey source() const {
    return {namespace_name + " v" + std::to_string(version) + (publishes ? "" : " empty"), nullptr};
  }
};

struct Room {
  std::vector<RoomApplication> open = {
      {"word-processor", 1, true, true}, {"chat", 1}, {"photos", 1}};
  std::vector<BrokeredRecord> records;
  const collab::PermissionContext* permissions = &kInvitedAgent;
  bool primary_document = true;
  // How many registries the adapters built for the kept catalogue, by namespace.
  std::map<std::string, int> built;

  // The open list as adapters make it for a kept catalogue: a kept survey handed on instead of
  // a registry when there is one.
  std::vector<OpenApplication> open_for(const KeptCatalogue& kept) {
    std::vector<OpenApplication> list;
    for (const auto& application : open) {
      OpenApplication entry{application.namespace_name, {}, std::nullopt};
      if (application.openable) entry.openable_content = application.namespace_name + ".document";
      if (application.keyed) {
        entry.source = application.source();
        entry.offer = kept.kept_offer(application.namespace_name, *entry.source);
      }
      if (!entry.offer) {
        entry.registry = application.registry();
        ++built[application.namespace_name];
      }
      list.push_back(std::move(entry));
    }
    return list;
  }

  // The open list with every registry built anew.
  std::vector<OpenApplication> open_fresh() const {
    std::vector<OpenApplication> list;
    for (const auto& application : open) {
      list.push_back({application.namespace_name, application.registry(),
                      application.openable
                          ? std::optional<std::string>(application.namespace_name + ".document")
                          : std::nullopt});
    }
    return list;
  }

  std::shared_ptr<const ActionCatalogue> kept_catalogue(KeptCatalogue& kept) {
    auto list = open_for(kept);
    return kept.update({records, list, *permissions, primary_document});
  }
  ActionCatalogue rebuilt() const {
    auto list = open_fresh();
    return build_catalogue({records, list, *permissions, primary_document});
  }
};

std::vector<std::string> ids_of(const ActionCatalogue& catalogue) {
  std::vector<std::string> out;
  for (const auto& entry : catalogue.entries) out.push_back(operation_id(entry));
  return out;
}

void expect_same_catalogue(const ActionCatalogue& kept, const ActionCatalogue& rebuilt) {
  // The ids first, for a readable difference; then everything.
  EXPECT_EQ(ids_of(kept), ids_of(rebuilt));
  EXPECT_TRUE(kept.entries == rebuilt.entries);
  EXPECT_EQ(kept.resources, rebuilt.resources);
  EXPECT_EQ(kept.open_applications, rebuilt.open_applications);
}

RoomApplication* find_open(Room& room, std::string_view namespace_name) {
  for (auto& application : room.open)
    if (application.namespace_name == namespace_name) return &application;
  return nullptr;
}

struct Step {
  const char* what;
  std::function<void(Room&)> change;
};

TEST(KeptCatalogue, GivesWhatAFullBuildGivesAfterEveryKindOfChange) {
  const std::vector<Step> steps = {
      {"nothing changed", [](Room&) {}},
      {"the chat's document changed", [](Room& r) { ++find_open(r, "chat")->version; }},
      {"the primary document changed", [](Room& r) { ++find_open(r, "word-processor")->version; }},
      {"the photos and the chat changed",
       [](Room& r) {
         ++find_open(r, "photos")->version;
         ++find_open(r, "chat")->version;
       }},
      {"the chat left the room",
       [](Room& r) { std::erase_if(r.open, [](auto& a) { return a.namespace_name == "chat"; }); }},
      {"nothing changed without the chat", [](Room&) {}},
      {"the chat came back as it was",
       [](Room& r) {
         r.open.push_back({"chat", 3});
       }},
      {"the photos left and came back changed",
       [](Room& r) {
         auto photos = *find_open(r, "photos");
         std::erase_if(r.open, [](auto& a) { return a.namespace_name == "photos"; });
         ++photos.version;
         r.open.push_back(photos);
       }},
      {"the broker publishes a twin of a photos operation",
       [](Room& r) {
         r.records.push_back({"4", "photos", brokered_operation("photos.document", "edit")});
       }},
      {"the photos changed under the brokered twin",
       [](Room& r) { ++find_open(r, "photos")->version; }},
      {"the primary document changed twice more",
       [](Room& r) { find_open(r, "word-processor")->version += 2; }},
      {"the primary document changed back",
       [](Room& r) { find_open(r, "word-processor")->version -= 1; }},
      {"the broker publishes a twin of a launcher",
       [](Room& r) {
         r.records.push_back({"4", "applications", brokered_operation("chat.app", "open")});
       }},
      {"the chat publishes nothing any more",
       [](Room& r) { find_open(r, "chat")->publishes = false; }},
      {"the chat publishes again", [](Room& r) { find_open(r, "chat")->publishes = true; }},
      {"the primary offers no content to open onto",
       [](Room& r) { find_open(r, "word-processor")->openable = false; }},
      {"the broker's records are gone", [](Room& r) { r.records.clear(); }},
      {"an application whose adapter keeps nothing changed",
       [](Room& r) {
         find_open(r, "photos")->keyed = false;
         ++find_open(r, "photos")->version;
       }},
      {"no primary document", [](Room& r) { r.primary_document = false; }},
      {"the primary document again", [](Room& r) { r.primary_document = true; }},
      {"another permission context", [](Room& r) { r.permissions = &kNobodyAllowed; }},
      {"the chat changed under it", [](Room& r) { ++find_open(r, "chat")->version; }},
      {"the first permission context again", [](Room& r) { r.permissions = &kInvitedAgent; }},
      {"everything left the room", [](Room& r) { r.open.clear(); }},
  };
  Room room;
  KeptCatalogue kept;
  expect_same_catalogue(*room.kept_catalogue(kept), room.rebuilt());
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(room);
    expect_same_catalogue(*room.kept_catalogue(kept), room.rebuilt());
  }
}

TEST(KeptCatalogue, AnApplicationFromTheSameSourceIsNotSurveyedAgain) {
  Room room;
  KeptCatalogue kept;
  (void)room.kept_catalogue(kept);
  const auto chat = kept.kept_offer("chat", find_open(room, "chat")->source());
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(kept.kept_offer("chat", {"chat v2", nullptr}), nullptr);
  EXPECT_EQ(kept.kept_offer("word-processor", {"chat v1", nullptr}), nullptr);

  ++find_open(room, "word-processor")->version;
  (void)room.kept_catalogue(kept);
  (void)room.kept_catalogue(kept);
  EXPECT_EQ(room.built["chat"], 1);
  EXPECT_EQ(room.built["photos"], 1);
  EXPECT_EQ(room.built["word-processor"], 2);
  EXPECT_EQ(kept.kept_offer("chat", find_open(room, "chat")->source()), chat);

  // An application that left the room takes its survey with it.
  std::erase_if(room.open, [](auto& a) { return a.namespace_name == "chat"; });
  (void)room.kept_catalogue(kept);
  EXPECT_EQ(kept.kept_offer("chat", {"chat v1", nullptr}), nullptr);
}

TEST(KeptCatalogue, ACatalogueHandedOutStaysAsItWas) {
  Room room;
  KeptCatalogue kept;
  const auto first = room.kept_catalogue(kept);
  const ActionCatalogue first_built = room.rebuilt();
  ++find_open(room, "chat")->version;
  const auto second = room.kept_catalogue(kept);
  const ActionCatalogue second_built = room.rebuilt();
  ++find_open(room, "photos")->version;
  const auto third = room.kept_catalogue(kept);
  ASSERT_NE(ids_of(first_built), ids_of(second_built));
  expect_same_catalogue(*first, first_built);
  expect_same_catalogue(*second, second_built);
  expect_same_catalogue(*third, room.rebuilt());
}

TEST(KeptCatalogue, ASharedSourceKeysOnTheResourcesItHolds) {
  auto resources = std::make_shared<const std::vector<Resource>>();
  const SourceKey held{{}, resources};
  EXPECT_EQ(held, (SourceKey{{}, resources}));
  EXPECT_FALSE(held == (SourceKey{{}, std::make_shared<const std::vector<Resource>>()}));
  EXPECT_FALSE(held == (SourceKey{"heads", resources}));
}

}  // namespace
}  // namespace quen::agent
