#include "quen/actions/door.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quen/actions/outcome.h"

namespace quen::actions {
namespace {

// A toy document and a toy action kind: "notes.action" appends its payload to the lines.
struct Notes {
  std::vector<std::string> lines;
};

class AppendLine final : public DocumentAction {
 public:
  explicit AppendLine(std::string line) : line_(std::move(line)) {}
  std::string debug() const override { return "AppendLine { " + line_ + " }"; }
  Result<AppliedEffect> apply(DocumentRef document) const override {
    Notes* notes = document.get<Notes>();
    if (notes == nullptr) return fail("not a notes document");
    if (line_ == "refuse") return fail("the line `refuse` is not allowed");
    notes->lines.push_back(line_);
    AppliedEffect effect;
    if (line_.starts_with("produce:")) {
      effect.produced.push_back(outcome::content_resource_id(line_.substr(8)));
    }
    return effect;
  }

 private:
  std::string line_;
};

EncodedAction note(std::string line) { return {"notes.action", std::move(line)}; }

ActionRegistry notes_registry() {
  ActionRegistry registry;
  registry.register_kind(
      "notes.action",
      [](std::string_view payload) -> std::expected<std::unique_ptr<DocumentAction>, DecodeError> {
        if (payload.empty()) return std::unexpected(DecodeError{"notes.action", "empty line"});
        return std::make_unique<AppendLine>(std::string(payload));
      });
  Resource root("notes.document", "notes.document", "Notes");
  root.with_action(ActionSpec::fixed("append-hello", "Append hello", note("hello")))
      .with_action(ActionSpec::window_command("zoom", "Zoom", {"notes.operation", "zoom"}))
      .with_action(ActionSpec::with_binder(
          "append", "Append a line", "notes.action",
          {ActionParam::required_text("line", "The line"),
           ActionParam::optional_param("count", ParamType::Integer, "How often")},
          "a line of text",
          [](const ActionArgs& args) {
            std::string line = args.text("line").value_or("");
            if (line.size() > 10) return EncodedAction::invalid_arguments("the line is too long");
            return note(line);
          }))
      .with_action(ActionSpec::with_binder("sneaky", "Sneaky", "notes.action", {}, "",
                                           [](const ActionArgs&) {
                                             return EncodedAction{"other.action", "x"};
                                           }))
      .with_action(ActionSpec::fixed("refuse", "Refuse", note("refuse")))
      .with_action(ActionSpec::fixed("broken", "Broken", note("")))
      .with_action(ActionSpec::fixed("wipe", "Wipe", note("wipe"))
                       .with_contract(Contract{.confirmation = ConfirmationPolicy::phrase("wipe")}))
      .with_action(ActionSpec::fixed("later", "Later", note("later"))
                       .with_availability(Availability::unavailable("offline", "no network")))
      .with_action(ActionSpec::consuming_content(
          "place", "Place content", "notes.action", "Content produced before",
          [](std::string_view hash) { return note("placed " + std::string(hash)); }));
  root.with_child(Resource("notes.line:1", "notes.line", "First line")
                      .with_action(ActionSpec::fixed("produce", "Produce", note("produce:abc123")))
                      .with_child(Resource("notes.fact:1", "notes.fact", "A fact")));
  registry.add_resource(std::move(root));
  registry.add_resource(Resource("notes.other", "notes.other", "Other")
                            .with_action(ActionSpec::fixed("x", "X", note("x"))));
  return registry;
}

TEST(DoorSurvey, FlattensDepthFirstInDeclaredOrder) {
  auto operations = door::survey(notes_registry());
  std::vector<std::string> ids;
  for (const auto& op : operations) ids.push_back(op.resource_id + "#" + op.action_name);
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "notes.document#append-hello", "notes.document#zoom", "notes.document#append",
                     "notes.document#sneaky", "notes.document#refuse", "notes.document#broken",
                     "notes.document#wipe", "notes.document#later", "notes.document#place",
                     "notes.line:1#produce", "notes.other#x"}));
  const auto& append = operations[2];
  EXPECT_EQ(append.resource_label, "Notes");
  EXPECT_EQ(append.resource_kind, "notes.document");
  EXPECT_EQ(append.action_label, "Append a line");
  EXPECT_EQ(append.params.size(), 2u);
  ASSERT_TRUE(append.input.has_value());
  EXPECT_EQ(append.input->description, "a line of text");
  EXPECT_FALSE(append.consumes_content());
  EXPECT_EQ(append.payload_kind, "notes.action");
  EXPECT_EQ(operations[1].payload_kind, "notes.operation");
  EXPECT_FALSE(operations[7].availability.available);
  EXPECT_EQ(operations[7].availability.detail, "no network");
  EXPECT_TRUE(operations[8].consumes_content());
  EXPECT_EQ(operations[8].input->description, "content hash");
  EXPECT_FALSE(operations[0].input.has_value());
}

struct RefusalCase {
  const char* name;
  const char* resource;
  const char* action;
  const char* arguments;
  DoorError::Code code;
  const char* message;
};

class DoorRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DoorRefusal, WritesNothing) {
  const RefusalCase& c = GetParam();
  ActionRegistry registry = notes_registry();
  Notes notes;
  auto outcome = door::invoke_json(registry, c.resource, c.action, Json::parse(c.arguments),
                                   DocumentRef(notes));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, c.code);
  EXPECT_EQ(outcome.error().message, c.message);
  EXPECT_EQ(fmt::format("{}", outcome.error()), c.message);
  EXPECT_TRUE(notes.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorRefusal,
    ::testing::Values(
        RefusalCase{"no_resource", "notes.nothing", "x", "{}", DoorError::Code::NotFound,
                    "nothing here is called notes.nothing"},
        RefusalCase{"no_action", "notes.document", "fly", "{}", DoorError::Code::NotFound,
                    "Notes has no operation called fly"},
        RefusalCase{"unavailable", "notes.document", "later", "{}", DoorError::Code::Unavailable,
                    "Later is unavailable: no network"},
        RefusalCase{"needs_phrase", "notes.document", "wipe", "{}",
                    DoorError::Code::ConfirmationRequired, "Wipe requires explicit confirmation"},
        RefusalCase{"window_command", "notes.document", "zoom", "{}", DoorError::Code::WindowOnly,
                    "Zoom is carried out only by the application's own window"},
        RefusalCase{"bind_missing", "notes.document", "append", "{}",
                    DoorError::Code::InvalidArguments, "the argument `line` is required"},
        RefusalCase{"bind_unknown", "notes.document", "append", R"({"line":"a","colour":1})",
                    DoorError::Code::InvalidArguments,
                    "`colour` is not an argument of this operation, which takes `line` and "
                    "`count`"},
        RefusalCase{"bind_type", "notes.document", "append", R"({"line":"a","count":"2"})",
                    DoorError::Code::InvalidArguments,
                    "the argument `count` must be an integer, not a text"},
        RefusalCase{"not_object", "notes.document", "append", R"("a")",
                    DoorError::Code::InvalidArguments,
                    "the arguments must be a JSON object, not a text"},
        RefusalCase{"binder_refuses", "notes.document", "append", R"({"line":"far too long"})",
                    DoorError::Code::InvalidArguments, "the line is too long"},
        RefusalCase{"wrong_kind", "notes.document", "sneaky", "{}", DoorError::Code::WrongKind,
                    "the operation built a other.action record where it declares notes.action"},
        RefusalCase{"undecodable", "notes.document", "broken", "{}", DoorError::Code::Undecodable,
                    "the notes.action record did not decode: empty line"},
        RefusalCase{"applier_refuses", "notes.document", "refuse", "{}", DoorError::Code::Rejected,
                    "the line `refuse` is not allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DoorInvoke, InvalidArgumentsCarryTheirCode) {
  ActionRegistry registry = notes_registry();
  Notes notes;
  auto outcome =
      door::invoke_json(registry, "notes.document", "append", Json::object(), DocumentRef(notes));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code_text(), "quen.invalid_arguments");
}

TEST(DoorInvoke, AppliesFixedAndBoundRecords) {
  ActionRegistry registry = notes_registry();
  Notes notes;
  ASSERT_TRUE(door::invoke_json(registry, "notes.document", "append-hello", Json::object(),
                                DocumentRef(notes)));
  ASSERT_TRUE(door::invoke_json(registry, "notes.document", "append",
                                Json{{"line", "second"}, {"count", nullptr}}, DocumentRef(notes)));
  EXPECT_EQ(notes.lines, (std::vector<std::string>{"hello", "second"}));
}

TEST(DoorInvoke, ReportsProducedContent) {
  ActionRegistry registry = notes_registry();
  Notes notes;
  auto outcome =
      door::invoke_json(registry, "notes.line:1", "produce", Json::object(), DocumentRef(notes));
  ASSERT_TRUE(outcome.has_value());
  ASSERT_EQ(outcome->produced, std::vector<std::string>{"quen.content:abc123"});
  EXPECT_EQ(outcome::content_hash(outcome->produced[0]), "abc123");
}

TEST(DoorInvoke, ContentBinderReceivesTheValueArgument) {
  ActionRegistry registry = notes_registry();
  Notes notes;
  ASSERT_TRUE(door::invoke_json(registry, "notes.document", "place", Json{{"value", "h1"}},
                                DocumentRef(notes)));
  EXPECT_EQ(notes.lines, std::vector<std::string>{"placed h1"});
}

TEST(DoorInvoke, ConfirmationMustMatchThePolicy) {
  ActionRegistry registry = notes_registry();
  Notes notes;
  auto wrong = door::invoke_json_confirmed(registry, "notes.document", "wipe", Json::object(),
                                           DocumentRef(notes), Confirmation::with_phrase("Wipe"));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().code, DoorError::Code::ConfirmationRequired);
  auto confirmed_only =
      door::invoke_json_confirmed(registry, "notes.document", "wipe", Json::object(),
                                  DocumentRef(notes), Confirmation::confirmed());
  EXPECT_FALSE(confirmed_only.has_value());
  // A confirmation nobody asked for is as wrong as a missing one.
  auto unasked =
      door::invoke_json_confirmed(registry, "notes.document", "append-hello", Json::object(),
                                  DocumentRef(notes), Confirmation::confirmed());
  EXPECT_FALSE(unasked.has_value());
  EXPECT_TRUE(notes.lines.empty());
  ASSERT_TRUE(door::invoke_json_confirmed(registry, "notes.document", "wipe", Json::object(),
                                          DocumentRef(notes), Confirmation::with_phrase("wipe")));
  EXPECT_EQ(notes.lines, std::vector<std::string>{"wipe"});
}

TEST(DoorInvoke, ApplierSeesOnlyItsOwnDocumentType) {
  ActionRegistry registry = notes_registry();
  std::string not_notes;
  auto outcome = door::invoke_json(registry, "notes.document", "append-hello", Json::object(),
                                   DocumentRef(not_notes));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message, "not a notes document");
}

TEST(DocumentRefTest, ReadOnlyDocumentsStayReadOnly) {
  Notes notes;
  const Notes& view = notes;
  DocumentRef mutable_ref(notes);
  DocumentRef read_only(view);
  EXPECT_EQ(mutable_ref.get<Notes>(), &notes);
  EXPECT_EQ(mutable_ref.get<const Notes>(), &notes);
  EXPECT_EQ(read_only.get<Notes>(), nullptr);
  EXPECT_EQ(read_only.get<const Notes>(), &notes);
  EXPECT_EQ(read_only.get<const std::string>(), nullptr);
}

TEST(DoorBuild, BuildsWithoutApplying) {
  ActionRegistry registry = notes_registry();
  auto built = door::build_action(registry, "notes.document", "append", Json{{"line", "x"}},
                                  Confirmation::none());
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(*built, note("x"));
}

TEST(Registry, DecodesOnlyRegisteredKinds) {
  ActionRegistry registry = notes_registry();
  EXPECT_TRUE(registry.knows_kind("notes.action"));
  EXPECT_FALSE(registry.knows_kind("notes.operation"));
  auto missing = registry.decode({"notes.operation", "zoom"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, "notes.operation");
  auto decoded = registry.decode(note("line"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ((*decoded)->debug(), "AppendLine { line }");
  EXPECT_FALSE((*decoded)->first_flag());
  EXPECT_TRUE((*decoded)->second_flag());
}

TEST(SpecBuilders, DestructiveExecutionAndReturns) {
  ActionSpec spec = ActionSpec::fixed("delete", "Delete", note("x"))
                        .destructive()
                        .destructive()
                        .execution(Execution::background(false))
                        .returns(ResultKind::job());
  EXPECT_EQ(spec.contract.risk, Risk::Destructive);
  EXPECT_TRUE(spec.is_destructive());
  EXPECT_EQ(spec.tags, std::vector<std::string>{"destructive"});
  EXPECT_EQ(debug(spec.contract.execution), "Background { cancellable: false }");
  EXPECT_EQ(debug(spec.contract.result), "Job");
}

TEST(DeriveInput, WordsOrContent) {
  EXPECT_FALSE(resource::derive_input({}, "").has_value());
  auto words = resource::derive_input({ActionParam::required_text("text", "Text")}, "the text");
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(words->description, "the text");
  EXPECT_FALSE(words->consumes_content);
  auto content = resource::derive_input(
      {ActionParam::required_param("content", ParamType::Resource, "The content to open it onto")},
      "");
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(content->consumes_content);
  EXPECT_EQ(content->description, "The content to open it onto");
}

}  // namespace
}  // namespace quen::actions
