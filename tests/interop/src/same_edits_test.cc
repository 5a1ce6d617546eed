// The same edits made with our API and with the reference give byte-identical change chunks,
// so peers on either library agree on change hashes. Each scenario is one JSON list of steps
// that both sides interpret (the reference side: replay_edits.mjs).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <random>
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

// Replicas of one scenario: documents with the text object each edits.
struct Replicas {
  std::vector<Document> docs;
  std::vector<ObjId> texts;
  std::vector<ObjId> lists;
  std::size_t current = 0;
};

// Applies one step of replay_edits.mjs to our replicas.
void apply_step(Replicas& r, const json& step) {
  Document& doc = r.docs[r.current];
  ObjId& text = r.texts[r.current];
  if (step.contains("text")) {
    text = doc.put_object(ObjId::root(), step["text"].get<std::string>(), automerge::ObjType::Text)
               .value();
  } else if (step.contains("splice")) {
    const auto& s = step["splice"];
    EXPECT_TRUE(doc.splice_text(text, s[0], s[1], s[2].get<std::string>()).has_value());
  } else if (step.contains("put")) {
    const auto& p = step["put"];
    EXPECT_TRUE(doc.put(ObjId::root(), p[0].get<std::string>(), scalar(p[1], p[2])).has_value());
  } else if (step.contains("delete")) {
    EXPECT_TRUE(doc.erase(ObjId::root(), step["delete"].get<std::string>()).has_value());
  } else if (step.contains("increment")) {
    const auto& i = step["increment"];
    EXPECT_TRUE(doc.increment(ObjId::root(), i[0].get<std::string>(), i[1].get<std::int64_t>())
                    .has_value());
  } else if (step.contains("list")) {
    r.lists[r.current] =
        doc.put_object(ObjId::root(), step["list"].get<std::string>(), automerge::ObjType::List)
            .value();
  } else if (step.contains("insert")) {
    const auto& i = step["insert"];
    EXPECT_TRUE(doc.insert(r.lists[r.current], i[0], scalar(i[1], i[2])).has_value());
  } else if (step.contains("set")) {
    const auto& i = step["set"];
    EXPECT_TRUE(
        doc.put(r.lists[r.current], i[0].get<std::size_t>(), scalar(i[1], i[2])).has_value());
  } else if (step.contains("rollback")) {
    doc.rollback();
  } else if (step.contains("commit")) {
    const auto& c = step["commit"];
    automerge::CommitOptions options;
    if (!c["message"].is_null()) options.message = c["message"].get<std::string>();
    if (!c["time"].is_null()) options.time = c["time"].get<std::int64_t>();
    EXPECT_TRUE(doc.commit(options).has_value());
  } else if (step.contains("fork")) {
    Document copy = doc.fork(automerge::ActorId::from_hex(step["fork"].get<std::string>()).value());
    const ObjId inherited = text;
    const ObjId inherited_list = r.lists[r.current];
    r.docs.push_back(std::move(copy));
    r.texts.push_back(inherited);
    r.lists.push_back(inherited_list);
  } else if (step.contains("on")) {
    r.current = step["on"].get<std::size_t>();
  } else if (step.contains("merge")) {
    EXPECT_TRUE(doc.merge(r.docs[step["merge"].get<std::size_t>()]).has_value());
  }
}

Replicas start(const json& edits) {
  Replicas r;
  r.docs.emplace_back(automerge::ActorId::from_hex(edits.at("actor").get<std::string>()).value());
  r.texts.emplace_back();
  r.lists.emplace_back();
  return r;
}

// Our side of replay_edits.mjs: per replica, its change chunks in its order.
std::vector<std::vector<std::string>> our_chunks(const json& edits) {
  Replicas r = start(edits);
  for (const auto& step : edits.at("steps")) apply_step(r, step);
  std::vector<std::vector<std::string>> out;
  for (const auto& doc : r.docs) {
    out.emplace_back();
    for (const auto& chunk : doc.change_chunks_since({})) out.back().push_back(hex(chunk));
  }
  return out;
}

json commit(json message, json time) {
  return {{"commit", {{"message", message}, {"time", time}}}};
}

struct Scenario {
  std::string name;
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

json step_on(std::size_t replica) { return {{"on", replica}}; }
json step_fork(const std::string& actor) { return {{"fork", actor}}; }
json step_merge(std::size_t replica) { return {{"merge", replica}}; }

// Writes a random sequence of steps against our own replicas (for text lengths and values), so
// that both sides can replay it from scratch. Every commit gives a time, and transactions are
// committed before forks and merges, which would otherwise commit them with the current time.
class RandomSteps {
 public:
  // Each commit's message is one of `messages`, picked at random when there are several.
  RandomSteps(const std::string& actor, unsigned seed, std::vector<json> messages = {nullptr})
      : rng_(seed),
        messages_(std::move(messages)),
        edits_{{"actor", actor}, {"steps", json::array()}},
        r_(start(edits_)) {}

  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  Replicas& replicas() { return r_; }
  Document& current() { return r_.docs[r_.current]; }

  void add(json step) {
    apply_step(r_, step);
    edits_["steps"].push_back(std::move(step));
  }
  void commit_pending() {
    if (current().pending_ops() == 0) return;
    const json& message = messages_.size() > 1 ? messages_[below(messages_.size())] : messages_[0];
    add(commit(message, ++time_));
  }
  // Merges replica `from` into the current one; its pending edits are committed first, on it.
  void merge_from(std::size_t from) {
    if (from == r_.current) return;
    if (r_.docs[from].pending_ops() > 0) {
      const auto here = r_.current;
      add(step_on(from));
      commit_pending();
      add(step_on(here));
    }
    add(step_merge(from));
  }
  // Commits what every replica has pending; the finished steps.
  json finish() {
    for (std::size_t i = 0; i < r_.docs.size(); ++i) {
      add(step_on(i));
      commit_pending();
    }
    return std::move(edits_);
  }

 private:
  std::mt19937 rng_;
  std::vector<json> messages_;
  json edits_;
  Replicas r_;
  std::int64_t time_ = 100;
};

// Several replicas that type, fork and merge at random.
json random_forks_and_merges(unsigned seed) {
  const std::vector<std::string> actors = {"aa", "bb01", "0123456789abcdef0123456789abcdef", "cc",
                                           "dd"};
  const std::vector<std::string> pieces = {"a", "xyz", " ", "\xc3\xa9", "\xf0\x9f\x98\x80", "\n"};
  RandomSteps w(actors[0], seed, {nullptr, nullptr, "", "m"});
  Replicas& r = w.replicas();
  w.add({{"text", "t"}});
  w.add({{"splice", {0, 0, "start"}}});
  w.commit_pending();
  for (int i = 0; i < 60; ++i) {
    const auto roll = w.below(100);
    if (roll < 8 && r.docs.size() < actors.size()) {
      w.commit_pending();
      w.add(step_fork(actors[r.docs.size()]));
    } else if (roll < 25) {
      w.commit_pending();
      w.add(step_on(w.below(r.docs.size())));
    } else if (roll < 40) {
      w.commit_pending();
      w.merge_from(w.below(r.docs.size()));
    } else if (roll < 50) {
      w.add({{"put", {"k" + std::to_string(w.below(3)), "int", std::to_string(w.below(1000))}}});
    } else if (roll < 85) {
      const std::size_t len = w.current().length(r.texts[r.current]);
      w.add({{"splice", {w.below(len + 1), 0, pieces[w.below(pieces.size())]}}});
    } else {
      const std::size_t len = w.current().length(r.texts[r.current]);
      if (len > 0) {
        const auto pos = w.below(len);
        w.add({{"splice", {pos, 1 + w.below(std::min<std::size_t>(3, len - pos)), ""}}});
      }
    }
    if (w.below(3) == 0) w.commit_pending();
  }
  return w.finish();
}

// Replicas that write the same few keys and list elements over and over, delete them,
// increment a counter, take edits back and merge: every change lists the predecessors the
// reference lists.
json random_hot_keys(unsigned seed) {
  RandomSteps w("aa", seed);
  Replicas& r = w.replicas();
  auto value = [&] { return std::to_string(w.below(1000)); };
  w.add({{"list", "l"}});
  for (std::size_t i = 0; i < 3; ++i) w.add({{"insert", {i, "int", value()}}});
  w.add({{"put", {"n", "counter", "0"}}});
  w.commit_pending();
  w.add(step_fork("bb"));
  w.add(step_fork("cc"));
  for (int i = 0; i < 150; ++i) {
    Document& doc = w.current();
    const std::string key = "k" + std::to_string(w.below(2));
    const std::size_t len = doc.length(r.lists[r.current]);
    const auto roll = w.below(100);
    if (roll < 10) {
      w.commit_pending();
      w.add(step_on(w.below(r.docs.size())));
    } else if (roll < 20) {
      w.commit_pending();
      w.merge_from(w.below(r.docs.size()));
    } else if (roll < 25) {
      if (doc.pending_ops() > 0) w.add({{"rollback", true}});
    } else if (roll < 55) {
      w.add({{"put", {key, "int", value()}}});
    } else if (roll < 62) {
      if (doc.get(ObjId::root(), key)) w.add({{"delete", key}});
    } else if (roll < 75) {
      const auto n = doc.get(ObjId::root(), std::string("n"));
      if (n && n->scalar.get_if<automerge::Counter>())
        w.add({{"increment", {"n", static_cast<std::int64_t>(w.below(100)) - 50}}});
    } else if (roll < 80) {
      w.add({{"put", {"n", "counter", value()}}});
    } else if (roll < 95) {
      if (len > 0) w.add({{"set", {w.below(len), "int", value()}}});
    } else {
      w.add({{"insert", {w.below(len + 1), "int", value()}}});
    }
    if (w.below(3) == 0) w.commit_pending();
  }
  return w.finish();
}

class SameEdits : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_REFERENCE(); }
};

// A merge leaves the actor's own last change behind the heads; the next commit still lists it.
json merge_then_commit() {
  return {{"actor", "aa"},
          {"steps",
           {{{"text", "t"}},
            {{"splice", {0, 0, "one"}}},
            commit(nullptr, 1),
            step_fork("bb"),
            step_on(1),
            {{"splice", {3, 0, " two"}}},
            commit("", 2),
            step_on(0),
            step_merge(1),
            {{"splice", {0, 0, ">"}}},
            commit(nullptr, 3),
            {{"put", {"k", "str", "v"}}},
            commit("after", 4),
            step_on(1),
            step_merge(0),
            {{"splice", {1, 1, ""}}},
            commit(nullptr, 5)}}};
}

TEST_F(SameEdits, GiveTheReferencesChangeChunks) {
  TempDir dir;
  auto all = scenarios();
  all.push_back({"merge, then commit", merge_then_commit()});
  for (unsigned seed = 1; seed <= 12; ++seed)
    all.push_back(
        {"random forks and merges, seed " + std::to_string(seed), random_forks_and_merges(seed)});
  for (unsigned seed = 1; seed <= 4; ++seed)
    all.push_back(
        {"keys written over and over, seed " + std::to_string(seed), random_hot_keys(seed)});
  // One run of the reference for all scenarios: starting it costs more than replaying.
  json inputs = json::array();
  for (const auto& scenario : all) inputs.push_back(scenario.edits);
  const auto file = dir / "edits.json";
  std::ofstream(file) << inputs.dump();
  auto run = run_node("replay_edits.mjs", {file.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto outputs = json::parse(run.out);
  ASSERT_EQ(outputs.size(), all.size());
  for (std::size_t n = 0; n < all.size(); ++n) {
    const auto& scenario = all[n];
    const auto reference = outputs[n].get<std::vector<std::vector<std::string>>>();
    const auto ours = our_chunks(scenario.edits);
    ASSERT_EQ(ours.size(), reference.size()) << scenario.name;
    for (std::size_t r = 0; r < ours.size(); ++r) {
      ASSERT_EQ(ours[r].size(), reference[r].size()) << scenario.name << ": replica " << r;
      for (std::size_t i = 0; i < ours[r].size(); ++i)
        EXPECT_EQ(ours[r][i], reference[r][i])
            << scenario.name << ": replica " << r << ", change " << i;
    }
  }
}

}  // namespace
}  // namespace interop
