#include "quen/actions/contract.h"

#include <gtest/gtest.h>

namespace quen::actions {
namespace {

TEST(ContractDebug, EnumsRenderTheirNames) {
  EXPECT_EQ(debug(Permission::None), "None");
  EXPECT_EQ(debug(Permission::Read), "Read");
  EXPECT_EQ(debug(Permission::Comment), "Comment");
  EXPECT_EQ(debug(Permission::Write), "Write");
  EXPECT_EQ(debug(Permission::Invite), "Invite");
  EXPECT_EQ(debug(Permission::Admin), "Admin");
  EXPECT_EQ(debug(Risk::None), "None");
  EXPECT_EQ(debug(Risk::Low), "Low");
  EXPECT_EQ(debug(Risk::Destructive), "Destructive");
  EXPECT_EQ(debug(Risk::Privileged), "Privileged");
  EXPECT_EQ(debug(Risk::Sensitive), "Sensitive");
  EXPECT_EQ(debug(Retry::Idempotent), "Idempotent");
  EXPECT_EQ(debug(Retry::RetryWithInvocationId), "RetryWithInvocationId");
  EXPECT_EQ(debug(Retry::AtMostOnce), "AtMostOnce");
}

TEST(ContractDebug, VariantsWithFieldsNameTheField) {
  EXPECT_EQ(debug(ConfirmationPolicy::none()), "None");
  EXPECT_EQ(debug(ConfirmationPolicy::confirm()), "Confirm");
  EXPECT_EQ(debug(ConfirmationPolicy::phrase("delete \"all\"")),
            "Phrase { phrase: \"delete \\\"all\\\"\" }");
  EXPECT_EQ(debug(Execution::immediate()), "Immediate");
  EXPECT_EQ(debug(Execution::background(false)), "Background { cancellable: false }");
  EXPECT_EQ(debug(Execution::background(true)), "Background { cancellable: true }");
  EXPECT_EQ(debug(Execution::streaming(Json{{"type", "string"}})),
            "Streaming { item_schema: {\"type\":\"string\"} }");
  EXPECT_EQ(debug(ResultKind::none()), "None");
  EXPECT_EQ(debug(ResultKind::resource("quen.content")),
            "Resource { resource_kind: \"quen.content\" }");
  EXPECT_EQ(debug(ResultKind::job()), "Job");
  EXPECT_EQ(debug(ResultKind::json(Json{{"type", "object"}})),
            "Json { schema: {\"type\":\"object\"} }");
}

TEST(ContractDebug, PermissionLevels) {
  EXPECT_EQ(permission_level(Permission::None), 0);
  EXPECT_EQ(permission_level(Permission::Read), 0);
  EXPECT_EQ(permission_level(Permission::Comment), 1);
  EXPECT_EQ(permission_level(Permission::Write), 2);
  EXPECT_EQ(permission_level(Permission::Invite), 3);
  EXPECT_EQ(permission_level(Permission::Admin), 4);
}

}  // namespace
}  // namespace quen::actions
