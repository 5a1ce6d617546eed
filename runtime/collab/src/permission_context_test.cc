#include "quen/collab/permission_context.h"

#include <gtest/gtest.h>

namespace quen::collab {
namespace {

PermissionContext invited_agent() {
  return PermissionContext::from_capabilities({{"Claude"}},
                                              {{"Claude", "so.quen.word-processor", "invited"}});
}

TEST(PermissionContextTest, InvitedMayActUpToWriteOnEveryApplication) {
  auto context = invited_agent();
  for (uint8_t level = 0; level <= 4; ++level) {
    for (const char* ns : {"word-processor", "chat", "photos"}) {
      PermissionRequest request{PermissionRequest::PerformAction{ns, "insert-table", level}};
      EXPECT_EQ(context.check(request), level <= 2) << ns << " level " << int(level);
    }
  }
  EXPECT_TRUE(context.check({PermissionRequest::OpenApplication{"so.quen.chat"}}));
}

TEST(PermissionContextTest, GrantsWithoutCapabilityOrOtherRelationsGiveNothing) {
  auto stranger = PermissionContext::from_capabilities(
      {{"Claude"}}, {{"Mallory", "so.quen.word-processor", "invited"}});
  auto viewer = PermissionContext::from_capabilities(
      {{"Claude"}}, {{"Claude", "so.quen.word-processor", "viewer"}});
  for (const auto& context : {stranger, viewer}) {
    EXPECT_FALSE(context.check({PermissionRequest::PerformAction{"word-processor", "open", 0}}));
    EXPECT_FALSE(context.check({PermissionRequest::OpenApplication{"so.quen.chat"}}));
  }
}

}  // namespace
}  // namespace quen::collab
