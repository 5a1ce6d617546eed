#include "quen/agent/planning/plan.h"

#include <gtest/gtest.h>

namespace quen::agent {
namespace {

const ListedOperations kListed = {"none", "word-processor.document#zoom-in",
                                  "broker:3:chat.channel:1#post"};

std::expected<Plan, std::string> parse(std::string_view text) {
  return parse_plan(Json::parse(text), kListed, kMaxPlanSteps);
}

struct RejectCase {
  const char* name;
  const char* input;
  const char* message;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class ParsePlanRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ParsePlanRejects, WithTheFirstFailure) {
  auto plan = parse(GetParam().input);
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePlanRejects,
    testing::Values(
        RejectCase{"NoStepsMember", R"({})", "the plan named no steps"},
        RejectCase{"StepsObject", R"({"steps": {}})", "the plan named no steps"},
        RejectCase{"StepsString", R"({"steps": "none"})", "the plan named no steps"},
        RejectCase{"StepsNull", R"({"steps": null})", "the plan named no steps"},
        RejectCase{"NotAnObject", R"([])", "the plan named no steps"},
        RejectCase{"StepsEmpty", R"({"steps": []})", "the plan named nothing to do"},
        RejectCase{"OperationNumber", R"({"steps": [{"operation": 7, "arguments": {}}]})",
                   "a step named no operation"},
        RejectCase{"StepNotAnObject", R"({"steps": ["none"]})", "a step named no operation"},
        // The first failing step decides, even when a later one is fine.
        RejectCase{"FirstFailingStepDecides",
                   R"({"steps": [{"arguments": {}}, {"operation": "none", "arguments": {}}]})",
                   "a step named no operation"},
        RejectCase{
            "NotListed",
            R"({"steps": [{"operation": "word-processor.document#zoom-out",
                                  "arguments": {}}]})",
            R"(named "word-processor.document#zoom-out", which no listing in this conversation returned)"},
        RejectCase{"NotListedEscaped", R"({"steps": [{"operation": "x\"y", "arguments": {}}]})",
                   R"(named "x\"y", which no listing in this conversation returned)"},
        RejectCase{"ArgumentsNull", R"({"steps": [{"operation": "none", "arguments": null}]})",
                   R"(step "none" supplied no argument object)"},
        RejectCase{"ArgumentsMissing",
                   R"({"steps": [{"operation": "broker:3:chat.channel:1#post"}]})",
                   R"(step "broker:3:chat.channel:1#post" supplied no argument object)"},
        RejectCase{"ArgumentsArray", R"({"steps": [{"operation": "none", "arguments": []}]})",
                   R"(step "none" supplied no argument object)"}));

TEST(ParsePlan, NineStepsAreTooMany) {
  Json steps = Json::array();
  for (int i = 0; i < 9; ++i)
    steps.push_back({{"operation", "none"}, {"arguments", Json::object()}});
  auto plan = parse_plan(Json{{"steps", steps}}, kListed, kMaxPlanSteps);
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error(),
            "named 9 operations, more than the 8 one instruction may be read as asking for");

  steps.erase(steps.begin());
  EXPECT_TRUE(parse_plan(Json{{"steps", steps}}, kListed, kMaxPlanSteps).has_value());
}

TEST(ParsePlan, KeepsStepsInOrderWithTheirArguments) {
  auto plan = parse(R"({"steps": [
      {"operation": "broker:3:chat.channel:1#post", "arguments": {"text": "hi", "n": 2}, "extra": 1},
      {"operation": "none", "arguments": {}}],
    "why": "posts a greeting", "then": null})");
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_EQ(plan->steps.size(), 2u);
  EXPECT_EQ(plan->steps[0].operation, "broker:3:chat.channel:1#post");
  EXPECT_EQ(plan->steps[0].arguments, Json::parse(R"({"text": "hi", "n": 2})"));
  EXPECT_EQ(plan->steps[1], (PlanStep{"none", Json::object()}));
  EXPECT_EQ(plan->why, "posts a greeting");
  EXPECT_EQ(plan->then, std::nullopt);
}

TEST(ParsePlan, CutsWhyAndThenByCharacters) {
  std::string why;
  for (int i = 0; i < 250; ++i) why += "é";
  std::string then = "  ";
  for (int i = 0; i < 300; ++i) then += "ж";
  then += "  ";
  Json input = {{"steps", {{{"operation", "none"}, {"arguments", Json::object()}}}},
                {"why", why},
                {"then", then}};
  auto plan = parse_plan(input, kListed, kMaxPlanSteps);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->why.size(), 200u * 2);
  ASSERT_TRUE(plan->then.has_value());
  EXPECT_EQ(plan->then->size(), 240u * 2);
  EXPECT_EQ(plan->then->substr(0, 2), "ж");
}

TEST(ParsePlan, ThenIsAbsentWhenBlankOrNotText) {
  for (const char* then : {R"("  ")", "3", "null", R"("")"}) {
    auto plan =
        parse(std::string(R"({"steps": [{"operation": "none", "arguments": {}}], "then": )") +
              then + "}");
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->then, std::nullopt) << then;
    EXPECT_EQ(plan->why, "");
  }
  auto plan = parse(R"({"steps": [{"operation": "none", "arguments": {}}], "why": 4,
                        "then": "  open the chat "})");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->then, "open the chat");
  EXPECT_EQ(plan->why, "");
}

}  // namespace
}  // namespace quen::agent
