#include "quen/agent/planning/resolve_step.h"

#include <gtest/gtest.h>

#include "quen/actions/outcome.h"
#include "quen/agent/planning/content_binding.h"
#include "quen/agent/planning/task_admission.h"
#include "test_entries.h"

namespace quen::agent {
namespace {

using namespace testing_entries;

const std::string kInstruction = "wipe it and post \"hi\"";

std::vector<CatalogueEntry> entries_fixture() {
  return {
      with_params(entry("chat.channel:1", "post", "Post message", "General", "chat.channel"),
                  {text_param("text"), actions::ActionParam::optional_param(
                                           "count", actions::ParamType::Integer, "How often")}),
      confirming(entry("word-processor.document", "wipe", "Wipe document"),
                 actions::ConfirmationPolicy::confirm()),
      confirming(entry("word-processor.document", "purge", "Purge history"),
                 actions::ConfirmationPolicy::phrase("Purge it")),
      consuming(entry("word-processor.document", "place-image", "Place image")),
      entry("word-processor.document", "zoom-in", "Zoom in"),
      // A second entry with the same id: never reached.
      entry("word-processor.document", "zoom-in", "Zoom in again"),
  };
}

std::expected<ResolvedStep, StepRejection> resolve(std::string_view operation,
                                                   std::string_view arguments) {
  auto entries = entries_fixture();
  return resolve_step(operation, kInstruction, Json::parse(arguments), entries);
}

ResolvedStep invoke(std::string operation, Json arguments,
                    Confirmation confirmation = Confirmation::none(), bool consumes = false) {
  return {PlannedStep{PlannedStep::Invoke{std::move(operation), std::move(arguments),
                                          std::move(confirmation)}},
          consumes};
}

TEST(ResolveStep, NoneAndRecipes) {
  EXPECT_EQ(resolve("none", "{}"),
            (ResolvedStep{PlannedStep{PlannedStep::CannotDo{kInstruction}}}));
  EXPECT_EQ(resolve("table", "{}"), (ResolvedStep{PlannedStep{PlannedStep::Table{}}}));
  EXPECT_EQ(resolve("caption", "{}"), (ResolvedStep{PlannedStep{PlannedStep::Caption{}}}));
  EXPECT_EQ(resolve("heading", "{}"), (ResolvedStep{PlannedStep{PlannedStep::Heading{}}}));
  // Keys match exactly.
  EXPECT_EQ(resolve("Table", "{}").error(), StepRejection::unavailable("Table"));
}

TEST(ResolveStep, UnknownOperationIsUnavailable) {
  auto step = resolve("broker:9:chat.channel:1#post", "{}");
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(render(step.error()), R"(Unavailable("broker:9:chat.channel:1#post"))");
}

TEST(ResolveStep, ChecksArgumentsAndKeepsTheObject) {
  EXPECT_EQ(resolve("chat.channel:1#post", R"({"text": "hi", "count": 2})"),
            invoke("chat.channel:1#post", Json::parse(R"({"text": "hi", "count": 2})")));
  auto missing = resolve("chat.channel:1#post", R"({"count": 2})");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, StepRejection::Kind::Unusable);
  EXPECT_FALSE(missing.error().payload.empty());
  // The binder's text is carried unchanged.
  auto bound =
      actions::ActionArgs::bind_json(entries_fixture()[0].params, Json::parse(R"({"count": 2})"));
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(missing.error().payload, bound.error().display());
}

TEST(ResolveStep, MetadataIsRemovedEvenWithoutAPolicy) {
  EXPECT_EQ(resolve("word-processor.document#zoom-in",
                    R"({"confirm": true, "confirmation_phrase": "x"})"),
            invoke("word-processor.document#zoom-in", Json::object()));
}

TEST(ResolveStep, ConfirmNeedsTheBooleanTrue) {
  EXPECT_EQ(resolve("word-processor.document#wipe", R"({"confirm": true})"),
            invoke("word-processor.document#wipe", Json::object(), Confirmation::confirmed()));
  for (const char* arguments : {R"({"confirm": "true"})", R"({})", R"({"confirm": false})"}) {
    auto step = resolve("word-processor.document#wipe", arguments);
    ASSERT_FALSE(step.has_value()) << arguments;
    EXPECT_EQ(step.error(), StepRejection::unusable("Wipe document requires `confirm: true`"));
  }
}

TEST(ResolveStep, PhraseMustMatchExactly) {
  EXPECT_EQ(resolve("word-processor.document#purge", R"({"confirmation_phrase": "Purge it"})"),
            invoke("word-processor.document#purge", Json::object(),
                   Confirmation::with_phrase("Purge it")));
  for (const char* arguments : {R"({"confirmation_phrase": "purge it"})", R"({"confirm": true})"}) {
    auto step = resolve("word-processor.document#purge", arguments);
    ASSERT_FALSE(step.has_value()) << arguments;
    EXPECT_EQ(render(step.error()),
              R"(Unusable("Purge history requires the exact confirmation phrase"))");
  }
}

TEST(ResolveStep, ContentConsumingStepIsNotBoundYet) {
  EXPECT_EQ(
      resolve("word-processor.document#place-image", R"({})"),
      invoke("word-processor.document#place-image", Json::object(), Confirmation::none(), true));
}

TEST(ResolveStep, FirstEntryWithTheIdWins) {
  auto entries = entries_fixture();
  ASSERT_EQ(find_entry(entries, "word-processor.document#zoom-in"), &entries[4]);
}

TEST(BindProducedContent, PassesWordsThrough) {
  Json arguments = {{"text", "x"}};
  EXPECT_EQ(bind_produced_content(false, arguments, nullptr), arguments);
}

TEST(BindProducedContent, TakesTheHashOfTheOneProducedResource) {
  actions::Outcome one{{actions::outcome::content_resource_id("abc")}, std::nullopt};
  EXPECT_EQ(bind_produced_content(true, Json{{"value", "old"}, {"x", 1}}, &one),
            (Json{{"value", "abc"}, {"x", 1}}));

  actions::Outcome direct{{}, "def"};
  EXPECT_EQ(bind_produced_content(true, Json::object(), &direct), (Json{{"value", "def"}}));
}

TEST(BindProducedContent, Failures) {
  actions::Outcome not_content{{"chat.message:1"}, "abc"};
  actions::Outcome nothing{{}, std::nullopt};
  actions::Outcome two{{actions::outcome::content_resource_id("abc"), "chat.message:1"}, "abc"};
  EXPECT_EQ(bind_produced_content(true, Json::object(), nullptr).error(),
            "a content-consuming action has no preceding action result");
  EXPECT_EQ(bind_produced_content(true, Json::object(), &not_content).error(),
            "the previous action produced a resource that is not quen.content");
  EXPECT_EQ(bind_produced_content(true, Json::object(), &nothing).error(),
            "the previous action produced no content resource");
  EXPECT_EQ(bind_produced_content(true, Json::object(), &two).error(),
            "the previous action must produce exactly one content resource");
}

// Task admission, over a catalogue the broker admitted.
std::vector<CatalogueEntry> task_fixture() {
  return {
      brokered(
          with_params(entry("chat.channel:1", "post", "Post message", "General", "chat.channel"),
                      {text_param("text")}),
          4),
      brokered(
          confirming(entry("chat.channel:1", "clear", "Clear channel", "General", "chat.channel"),
                     actions::ConfirmationPolicy::confirm()),
          4),
      entry("word-processor.document", "zoom-in", "Zoom in"),
      brokered(consuming(entry("photos.album:1", "add", "Add to album", "Trips", "photos.album")),
               0),
  };
}

TEST(AdmitTaskStep, BuildsTheInvocation) {
  auto entries = task_fixture();
  auto admitted = admit_task_step(entries[0], Json{{"text", "hi"}});
  ASSERT_TRUE(admitted.has_value()) << admitted.error();
  EXPECT_EQ(*admitted, (TaskInvocation{"chat", "chat.channel:1", "post", "chat.channel", "General",
                                       "Post message", Json{{"text", "hi"}}, 4, false}));
  auto consuming = admit_task_step(entries[3], Json::object());
  ASSERT_TRUE(consuming.has_value());
  EXPECT_TRUE(consuming->consumes_content);
  EXPECT_EQ(consuming->provider, 0u);
}

TEST(AdmitTaskStep, RefusesInOrder) {
  auto entries = task_fixture();
  // A local entry that also needs confirmation: the local rule speaks first.
  auto local = confirming(entries[2], actions::ConfirmationPolicy::confirm());
  EXPECT_EQ(admit_task_step(local, Json::object()).error(),
            "Tasks cannot invoke a local-only action");
  EXPECT_EQ(admit_task_step(entries[1], Json::object()).error(),
            "Tasks cannot invoke an action requiring human confirmation");
  auto invalid = admit_task_step(entries[0], Json::object());
  ASSERT_FALSE(invalid.has_value());
  auto bound = actions::ActionArgs::bind_json(entries[0].params, Json::object());
  EXPECT_EQ(invalid.error(),
            "The planned action arguments are invalid: " + bound.error().display());
}

struct TaskPlanCase {
  const char* name;
  std::vector<PlanStep> steps;
  const char* error;
};

void PrintTo(const TaskPlanCase& c, std::ostream* os) { *os << c.name; }

class ResolveTaskPlan : public testing::TestWithParam<TaskPlanCase> {};

TEST_P(ResolveTaskPlan, FirstFailureIsTheAnswer) {
  auto entries = task_fixture();
  auto plan = resolve_task_plan(GetParam().steps, "post hi", entries);
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTaskPlan,
    testing::Values(
        TaskPlanCase{
            "Unknown",
            {{"broker:4:chat.channel:1#post", Json{{"text", "a"}}},
             {"broker:5:chat.channel:1#post", Json::object()}},
            R"(Model selected an unavailable action: Unavailable("broker:5:chat.channel:1#post"))"},
        TaskPlanCase{"NotConfirmed",
                     {{"broker:4:chat.channel:1#clear", Json::object()}},
                     "Model selected an unavailable action: Unusable(\"Clear channel requires "
                     "`confirm: true`\")"},
        TaskPlanCase{"Recipe",
                     {{"table", Json::object()}},
                     "Model task plans must name broker-published actions"},
        TaskPlanCase{"None",
                     {{"none", Json::object()}},
                     "Model task plans must name broker-published actions"},
        TaskPlanCase{"Confirmed",
                     {{"broker:4:chat.channel:1#clear", Json{{"confirm", true}}}},
                     "An unattended task cannot satisfy an interactive confirmation"},
        TaskPlanCase{"Local",
                     {{"word-processor.document#zoom-in", Json::object()}},
                     "Tasks cannot invoke a local-only action"}));

TEST(ResolveTaskPlanOk, AdmitsEveryStep) {
  auto entries = task_fixture();
  auto plan =
      resolve_task_plan(std::vector<PlanStep>{{"broker:4:chat.channel:1#post", Json{{"text", "a"}}},
                                              {"broker:0:photos.album:1#add", Json::object()}},
                        "post", entries);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_EQ(plan->size(), 2u);
  EXPECT_EQ((*plan)[0].arguments, (Json{{"text", "a"}}));
  EXPECT_TRUE((*plan)[1].consumes_content);
}

}  // namespace
}  // namespace quen::agent
