#include "quen/agent/planning/broker_record.h"

#include <gtest/gtest.h>

namespace quen::agent {
namespace {

actions::SurveyedOperation rich_operation() {
  actions::SurveyedOperation op;
  op.resource_id = "photos.album:a1";
  op.resource_kind = "photos.album";
  op.resource_label = "Trips";
  op.action_name = "export";
  op.action_label = "Export album";
  op.availability = actions::Availability::unavailable("busy", "an export is running");
  op.contract = actions::Contract{actions::Permission::Comment,
                                  actions::Risk::Sensitive,
                                  actions::ConfirmationPolicy::phrase("Export \"all\""),
                                  actions::Retry::RetryWithInvocationId,
                                  true,
                                  actions::Execution::streaming(Json{{"type", "object"}}),
                                  actions::ResultKind::json(Json{{"type", "array"}})};
  op.params = {
      actions::ActionParam::required_text("name", "File name").with_choices({"a", "b"}),
      actions::ActionParam::optional_param("ids", actions::ParamType::Array, "Which photos")
          .with_schema(Json{{"type", "array"}, {"maxItems", 3}})};
  op.description = "Writes the album out";
  op.input = actions::ActionInput{"File name", false};
  return op;
}

void expect_same(const actions::SurveyedOperation& a, const actions::SurveyedOperation& b) {
  EXPECT_EQ(a.resource_id, b.resource_id);
  EXPECT_EQ(a.resource_kind, b.resource_kind);
  EXPECT_EQ(a.resource_label, b.resource_label);
  EXPECT_EQ(a.action_name, b.action_name);
  EXPECT_EQ(a.action_label, b.action_label);
  EXPECT_EQ(a.availability, b.availability);
  EXPECT_EQ(a.contract, b.contract);
  EXPECT_EQ(a.params, b.params);
  EXPECT_EQ(a.description, b.description);
  EXPECT_EQ(a.input, b.input);
}

TEST(BrokerRecord, RoundTripsEveryPartOfAnOperation) {
  auto record = action_record("12", "photos", rich_operation());
  EXPECT_EQ(record.permission, "comment");
  EXPECT_EQ(record.retry, "retry_with_invocation_id");
  EXPECT_EQ(record.confirmation, "phrase");
  EXPECT_EQ(record.execution, R"(streaming:{"type":"object"})");
  EXPECT_EQ(record.result, R"(json:{"type":"array"})");
  auto back = operation_from_record(record);
  ASSERT_TRUE(back.has_value());
  expect_same(*back, rich_operation());

  actions::SurveyedOperation plain = rich_operation();
  plain.availability = actions::Availability::yes();
  plain.contract = actions::Contract{};
  plain.contract.execution = actions::Execution::background(true);
  plain.contract.result = actions::ResultKind::resource("quen.content");
  plain.params.clear();
  plain.description.reset();
  plain.input = actions::ActionInput{"content hash", true};
  auto plain_back = operation_from_record(action_record("+3", "photos", plain));
  ASSERT_TRUE(plain_back.has_value());
  expect_same(*plain_back, plain);

  auto brokered = brokered_record(action_record("+3", "photos", plain));
  EXPECT_EQ(brokered.provider, "+3");
  EXPECT_EQ(brokered.application, "photos");
  EXPECT_TRUE(brokered.operation.has_value());
}

TEST(BrokerRecord, ReadsDebugNamesInAnyCase) {
  auto record = action_record("1", "chat", rich_operation());
  record.permission = "Write";
  record.risk = "LOW";
  record.retry = "AtMostOnce";
  record.execution = "Immediate";
  record.result = "Resource:quen.content";
  auto op = operation_from_record(record);
  ASSERT_TRUE(op.has_value());
  EXPECT_EQ(op->contract.permission, actions::Permission::Write);
  EXPECT_EQ(op->contract.risk, actions::Risk::Low);
  EXPECT_EQ(op->contract.retry, actions::Retry::AtMostOnce);
  EXPECT_EQ(op->contract.result, actions::ResultKind::resource("quen.content"));
}

TEST(BrokerRecord, AnythingUnreadableSkipsTheRecord) {
  const auto good = action_record("1", "chat", rich_operation());
  std::vector<std::function<void(collab::ActionRecord&)>> spoilers = {
      [](auto& r) { r.permission = "owner"; },
      [](auto& r) { r.risk = ""; },
      [](auto& r) { r.retry = "twice"; },
      [](auto& r) { r.confirmation = "maybe"; },
      [](auto& r) { r.execution = "streaming:{"; },
      [](auto& r) { r.result = "json:nope"; },
      [](auto& r) { r.params_json = "{}"; },
      [](auto& r) { r.params_json = R"([{"name":"x","type":"colour"}])"; },
      [](auto& r) { r.params_json = R"([{"type":"text"}])"; },
      [](auto& r) { r.params_json = R"([{"name":"x","type":"text","choices":[1]}])"; },
      [](auto& r) { r.params_json = R"([{"name":"x","type":"text","constraints":"big"}])"; },
      [](auto& r) { r.params_json = "not json"; },
      [](auto& r) { r.resource_id.clear(); },
      [](auto& r) { r.action_name.clear(); },
  };
  for (size_t i = 0; i < spoilers.size(); ++i) {
    auto record = good;
    spoilers[i](record);
    EXPECT_FALSE(operation_from_record(record).has_value()) << "spoiler " << i;
  }
}

TEST(BrokerRecord, RecordsFeedTheCatalogue) {
  std::vector<BrokeredRecord> records = {
      brokered_record(action_record("7", "photos", rich_operation())),
      brokered_record(collab::ActionRecord{.provider = "8", .permission = "root"})};
  auto catalogue = build_task_catalogue(records);
  ASSERT_EQ(catalogue.entries.size(), 1u);
  EXPECT_EQ(operation_id(catalogue.entries[0]), "broker:7:photos.album:a1#export");
}

}  // namespace
}  // namespace quen::agent
