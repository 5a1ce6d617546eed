// The same edits made with our API and with the reference give byte-identical change chunks,
// so peers on either library agree on change hashes. Each scenario is one JSON list of steps
// that both sides interpret (the reference side: replay_edits.mjs).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "interop_support.h"

namespace interop {
namespace {

using automerge::Bytes;
using automerge::Document;
using automerge::ObjId;
using automerge::ScalarValue;
using nlohmann::json;

std::string hex(const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  }
  return out;
}

Bytes unhex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

ScalarValue scalar(const std::string& type, const json& value) {
  if (type == "int") return static_cast<std::int64_t>(std::stoll(value.get<std::string>()));
  if (type == "uint") return static_cast<std::uint64_t>(std::stoull(value.get<std::string>()));
  if (type == "counter")
    return automerge::Counter{static_cast<std::int64_t>(std::stoll(value.get<std::string>()))};
  if (type == "timestamp")
    return automerge::Timestamp{static_cast<std::int64_t>(std::stoll(value.get<std::string>()))};
  if (type == "bytes") return unhex(value.get<std::string>());
  if (type == "f64") return value.get<double>();
  if (type == "boolean") return value.get<bool>();
  if (type == "null") return automerge::Null{};
  return value.get<std::string>();
}

// Our side of replay_edits.mjs.
std::vector<std::string> our_chunks(const json& edits) {
  Document doc(automerge::ActorId::from_hex(edits.at("actor").get<std::string>()).value());
  ObjId text;
  for (const auto& step : edits.at("steps")) {
    if (step.contains("text")) {
      text =
          doc.put_object(ObjId::root(), step["text"].get<std::string>(), automerge::ObjType::Text)
              .value();
    } else if (step.contains("splice")) {
      const auto& s = step["splice"];
      EXPECT_TRUE(doc.splice_text(text, s[0], s[1], s[2].get<std::string>()).has_value());
    } else if (step.contains("put")) {
      const auto& p = step["put"];
      EXPECT_TRUE(doc.put(ObjId::root(), p[0].get<std::string>(), scalar(p[1], p[2])).has_value());
    } else if (step.contains("commit")) {
      const auto& c = step["commit"];
      automerge::CommitOptions options;
      if (!c["message"].is_null()) options.message = c["message"].get<std::string>();
      if (!c["time"].is_null()) options.time = c["time"].get<std::int64_t>();
      EXPECT_TRUE(doc.commit(options).has_value());
    }
  }
  std::vector<std::string> out;
  for (const auto& chunk : doc.change_chunks_since({})) out.push_back(hex(chunk));
  return out;
}

json commit(json message, json time) {
  return {{"commit", {{"message", message}, {"time", time}}}};
}

struct Scenario {
  const char* name;
  json edits;
};

std::vector<Scenario> scenarios() {
  const json actor = "0123456789abcdef0123456789abcdef";
  return {
      // Times are always given: without one our commit stamps the current time (as the
      // reference's change() does), so only explicit times give comparable bytes.
      {"commit without a message",
       {{"actor", actor},
        {"steps",
         {{{"text", "text"}},
          {{"splice", {0, 0, "Automerge is too slow"}}},
          commit(nullptr, 0),
          {{"splice", {5, 2, ""}}},
          commit(nullptr, 1)}}}},
      {"messages and times",
       {{"actor", "aa"},
        {"steps",
         {{{"put", {"a", "str", "x"}}},
          commit("first", 1700000000),
          {{"put", {"a", "str", "y"}}},
          commit("\xe2\x9c\x93 unicode \"quoted\"", 0),
          {{"put", {"b", "boolean", true}}},
          commit(nullptr, 4102444800),
          {{"put", {"b", "boolean", false}}},
          commit("", 1)}}}},
      {"typing and deleting text",
       {{"actor", actor},
        {"steps",
         {{{"text", "t"}},
          {{"splice", {0, 0, "h\xc3\xa9llo"}}},
          commit(nullptr, 10),
          {{"splice", {5, 0, " \xf0\x9f\x98\x80 world"}}},
          commit(nullptr, 11),
          {{"splice", {1, 3, ""}}},
          {{"splice", {2, 1, "\xe4\xb8\xad"}}},
          commit("edits", 12)}}}},
      {"every scalar type",
       {{"actor", "0a0b0c"},
        {"steps",
         {{{"put", {"int", "int", "-9223372036854775808"}}},
          {{"put", {"uint", "uint", "18446744073709551615"}}},
          {{"put", {"f64", "f64", 1.5}}},
          {{"put", {"str", "str", "s"}}},
          {{"put", {"bytes", "bytes", "00ff"}}},
          {{"put", {"counter", "counter", "7"}}},
          {{"put", {"when", "timestamp", "1700000000123"}}},
          {{"put", {"nothing", "null", nullptr}}},
          {{"put", {"yes", "boolean", true}}},
          commit("scalars", 5)}}}},
  };
}

class SameEdits : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_REFERENCE(); }
};

TEST_F(SameEdits, GiveTheReferencesChangeChunks) {
  TempDir dir;
  for (const auto& scenario : scenarios()) {
    const auto file = dir / "edits.json";
    std::ofstream(file) << scenario.edits.dump();
    auto run = run_node("replay_edits.mjs", {file.string()});
    ASSERT_EQ(run.status, 0) << scenario.name << ": " << run.err;
    const auto reference = json::parse(run.out).get<std::vector<std::string>>();
    const auto ours = our_chunks(scenario.edits);
    ASSERT_EQ(ours.size(), reference.size()) << scenario.name;
    for (std::size_t i = 0; i < ours.size(); ++i)
      EXPECT_EQ(ours[i], reference[i]) << scenario.name << ": change " << i;
  }
}

}  // namespace
}  // namespace interop
