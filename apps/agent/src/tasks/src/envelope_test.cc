#include "quen/agent/tasks/envelope.h"

#include <gtest/gtest.h>

#include <functional>

#include "quen/base/json.h"

namespace quen::agent {
namespace {

constexpr char kVersionText[] = "The task envelope has an unsupported version or empty run id";
constexpr char kFieldsText[] = "The task envelope has an invalid id, title, or lease";
constexpr char kContextText[] = "The task has an invalid action context";
constexpr char kBindingText[] = "The task action context does not bind this task title and id";
constexpr char kUtf8Text[] =
    "The task envelope has an id, title, lease or action context that is not valid UTF-8";

std::string context_json(const std::string& id, const std::string& title,
                         const std::string& kind = "task") {
  return Json{{"action_label", "Task"},
              {"app", nullptr},
              {"resource", nullptr},
              {"purpose", title},
              {"group", {{"id", id}, {"kind", kind}, {"label", title}}},
              {"facets", Json::array()}}
      .dump();
}

collab::TaskEnvelope valid_envelope() {
  collab::TaskEnvelope envelope;
  envelope.id = "task-7";
  envelope.title = "Post the summary";
  envelope.lease = "lease-token";
  envelope.action_context_json = context_json(envelope.id, envelope.title);
  envelope.run_id = 4;
  envelope.version = 1;
  return envelope;
}

struct Case {
  const char* name;
  std::function<void(collab::TaskEnvelope&)> change;
  std::optional<std::string> problem;
};

class EnvelopeCases : public ::testing::TestWithParam<Case> {};

TEST_P(EnvelopeCases, AreCheckedInOrder) {
  auto envelope = valid_envelope();
  GetParam().change(envelope);
  EXPECT_EQ(envelope_problem(envelope), GetParam().problem);
}

// Keeps the context bound to whatever id and title the case set.
void rebind(collab::TaskEnvelope& e) { e.action_context_json = context_json(e.id, e.title); }

INSTANTIATE_TEST_SUITE_P(
    Envelope, EnvelopeCases,
    ::testing::Values(
        Case{"Valid", [](auto&) {}, std::nullopt},
        Case{"VersionTwoWinsOverEverythingElse",
             [](auto& e) {
               e.version = 2;
               e.id = "";
               e.lease = "";
               e.action_context_json = "not json";
             },
             kVersionText},
        Case{"VersionZero", [](auto& e) { e.version = 0; }, kVersionText},
        Case{"RunIdZero", [](auto& e) { e.run_id = 0; }, kVersionText},
        Case{"BlankId",
             [](auto& e) {
               e.id = "  \t";
               rebind(e);
             },
             kFieldsText},
        Case{"Id256Bytes",
             [](auto& e) {
               e.id = std::string(256, 'i');
               rebind(e);
             },
             std::nullopt},
        Case{"Id257Bytes",
             [](auto& e) {
               e.id = std::string(257, 'i');
               rebind(e);
             },
             kFieldsText},
        Case{"Title4096Bytes",
             [](auto& e) {
               e.title = std::string(4096, 't');
               rebind(e);
             },
             std::nullopt},
        Case{"Title4097Bytes",
             [](auto& e) {
               e.title = std::string(4097, 't');
               rebind(e);
             },
             kFieldsText},
        // Bytes, not characters: 2049 two-byte characters are 4098 bytes.
        Case{"TitleOfMultiByteCharactersOverTheLimit",
             [](auto& e) {
               e.title.clear();
               for (int i = 0; i < 2049; ++i) e.title += "\u00e9";
               rebind(e);
             },
             kFieldsText},
        Case{"BlankTitle",
             [](auto& e) {
               e.title = " \n ";
               rebind(e);
             },
             kFieldsText},
        // A quoted passage cut inside a character, a surrogate, an overlong form: never text.
        Case{"TitleCutInsideACharacter",
             [](auto& e) { e.title = "Post \"caf\xC3\" to the channel"; }, kUtf8Text},
        Case{"TitleWithASurrogate", [](auto& e) { e.title = "Post \xED\xA0\x80"; }, kUtf8Text},
        Case{"IdOverlong", [](auto& e) { e.id = "task-\xC0\xAF"; }, kUtf8Text},
        Case{"LeaseBeyondUnicode", [](auto& e) { e.lease = "\xF4\x90\x80\x80"; }, kUtf8Text},
        Case{"TitleOfEveryWidth",
             [](auto& e) {
               e.title = "Post \"Grüße, ☃ and 🎉\"";
               rebind(e);
             },
             std::nullopt},
        Case{"EmptyLease", [](auto& e) { e.lease = ""; }, kFieldsText},
        Case{"Lease128Bytes", [](auto& e) { e.lease = std::string(128, 'l'); }, std::nullopt},
        Case{"Lease129Bytes", [](auto& e) { e.lease = std::string(129, 'l'); }, kFieldsText},
        Case{"FieldsWinOverTheContext",
             [](auto& e) {
               e.lease = "";
               e.action_context_json = "{";
             },
             kFieldsText},
        Case{"ContextNotJson", [](auto& e) { e.action_context_json = "{"; }, kContextText},
        Case{"ContextOfTheWrongShape", [](auto& e) { e.action_context_json = "[1,2]"; },
             kContextText},
        Case{"GroupKindJob",
             [](auto& e) { e.action_context_json = context_json(e.id, e.title, "job"); },
             kBindingText},
        Case{"GroupOfAnotherTask",
             [](auto& e) { e.action_context_json = context_json("task-8", e.title); },
             kBindingText},
        Case{"GroupLabelNotTheTitle",
             [](auto& e) {
               auto context = *parse_json(e.action_context_json);
               context["group"]["label"] = "Something else";
               e.action_context_json = context.dump();
             },
             kBindingText},
        Case{"PurposeNotTheTitle",
             [](auto& e) {
               auto context = *parse_json(e.action_context_json);
               context["purpose"] = "Something else";
               e.action_context_json = context.dump();
             },
             kBindingText},
        Case{"NoGroup",
             [](auto& e) {
               auto context = *parse_json(e.action_context_json);
               context["group"] = nullptr;
               e.action_context_json = context.dump();
             },
             kBindingText}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quen::agent
