#include <gtest/gtest.h>

#include "quen/actions/registry.h"

namespace quen::actions {
namespace {

std::vector<std::string> registry_ids(const ActionRegistry& registry) {
  std::vector<std::string> ids;
  for (const auto& resource : registry.resources()) ids.push_back(resource.id);
  return ids;
}

TEST(ActionRegistry, SharedResourcesAreLentUntilMoreAreAdded) {
  auto shared = std::make_shared<const std::vector<Resource>>(
      std::vector<Resource>{Resource("app.doc:a", "app.doc", "A")});
  ActionRegistry registry;
  registry.share_resources(shared);
  EXPECT_EQ(&registry.resources(), shared.get());

  // What is added afterwards goes into the registry's own copy; the shared ones stay as they were.
  registry.add_resource(Resource("app.doc:b", "app.doc", "B"));
  registry.share_resources(shared);
  registry.add_resources({Resource("app.doc:c", "app.doc", "C")});
  EXPECT_EQ(registry_ids(registry),
            (std::vector<std::string>{"app.doc:a", "app.doc:b", "app.doc:a", "app.doc:c"}));
  ASSERT_EQ(shared->size(), 1u);
  EXPECT_EQ(shared->front().id, "app.doc:a");
}

}  // namespace
}  // namespace quen::actions
