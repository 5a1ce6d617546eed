#include "quen/qdoc/history.h"

#include "layout.h"
#include "quen/base/clock.h"

namespace quen::qdoc::history {

std::vector<Version> versions(const automerge::Document& doc) {
  std::vector<Version> out;
  for (auto& change : doc.changes()) {
    out.push_back(Version{change.hash, std::move(change.actor), change.time,
                          std::move(change.message), std::move(change.deps)});
  }
  return out;
}

bool is_schema_genesis(const Version& version) { return version.deps.empty(); }

std::optional<automerge::ChangeHash> commit_stamped(automerge::Document& doc) {
  return commit_stamped_with_message(doc, std::nullopt);
}

std::optional<automerge::ChangeHash> commit_stamped_with_message(
    automerge::Document& doc, std::optional<std::string> message) {
  if (doc.pending_ops() == 0) return std::nullopt;
  automerge::CommitOptions options;
  options.message = std::move(message);
  options.time = wall_clock_seconds();
  return doc.commit(options);
}

}  // namespace quen::qdoc::history

namespace quen::qdoc::history_source {

std::string entry_id_from_hash(const automerge::ChangeHash& hash) { return hash.hex(); }

namespace runs {

using automerge::ObjId;
using automerge::ObjType;

Result<bool> record_run_with_details(automerge::Document& doc, std::string_view title,
                                     std::string_view actor_hex,
                                     std::optional<std::string_view> requester,
                                     std::string_view prompt, std::string_view decision,
                                     const std::vector<RunStep>& steps) {
  auto write = [&]() -> automerge::Status {
    auto list = layout::child(doc, ObjId::root(), layout::kRuns, ObjType::List);
    if (!list) {
      auto created = doc.put_object(ObjId::root(), layout::key(layout::kRuns), ObjType::List);
      if (!created) return std::unexpected(created.error());
      list = *created;
    }
    auto run = doc.insert_object(*list, doc.length(*list), ObjType::Map);
    if (!run) return std::unexpected(run.error());
    auto put = [&](const ObjId& obj, std::string_view key, automerge::ScalarValue value) {
      return doc.put(obj, layout::key(key), std::move(value));
    };
    for (auto [key, value] : {std::pair{"title", title}, std::pair{"actor", actor_hex},
                              std::pair{"prompt", prompt}, std::pair{"decision", decision}}) {
      if (auto st = put(*run, key, std::string(value)); !st) return st;
    }
    auto asked = requester ? automerge::ScalarValue(std::string(*requester))
                           : automerge::ScalarValue(automerge::Null{});
    if (auto st = put(*run, "requester", std::move(asked)); !st) return st;
    if (auto st = put(*run, "time", wall_clock_seconds()); !st) return st;
    auto step_list = doc.put_object(*run, layout::key("steps"), ObjType::List);
    if (!step_list) return std::unexpected(step_list.error());
    for (const auto& step : steps) {
      auto item = doc.insert_object(*step_list, doc.length(*step_list), ObjType::Map);
      if (!item) return std::unexpected(item.error());
      for (auto [key, value] :
           {std::pair{"app", &step.app}, std::pair{"record", &step.record},
            std::pair{"label", &step.label}, std::pair{"entry", &step.entry_id}}) {
        if (auto st = put(*item, key, *value); !st) return st;
      }
    }
    return {};
  };
  if (auto st = write(); !st)
    return std::unexpected(layout::error_of(st.error()).context("record the run in the document"));
  return doc.pending_ops() > 0;
}

std::vector<RunRecord> list(const automerge::Document& doc) {
  std::vector<RunRecord> out;
  auto runs = layout::child(doc, ObjId::root(), layout::kRuns, ObjType::List);
  if (!runs) return out;
  for (const auto& item : doc.list_items(*runs)) {
    if (!item.is_object || item.obj_type != ObjType::Map) continue;
    const ObjId& run = item.obj_id;
    RunRecord record;
    record.title = layout::string_at(doc, run, "title").value_or("");
    record.actor = layout::string_at(doc, run, "actor").value_or("");
    record.requester = layout::string_at(doc, run, "requester");
    record.prompt = layout::string_at(doc, run, "prompt").value_or("");
    record.decision = layout::string_at(doc, run, "decision").value_or("");
    record.time = layout::int_at(doc, run, "time").value_or(0);
    if (auto steps = layout::child(doc, run, "steps", ObjType::List)) {
      for (const auto& s : doc.list_items(*steps)) {
        if (!s.is_object) continue;
        record.steps.push_back(RunStep{layout::string_at(doc, s.obj_id, "app").value_or(""),
                                       layout::string_at(doc, s.obj_id, "record").value_or(""),
                                       layout::string_at(doc, s.obj_id, "label").value_or(""),
                                       layout::string_at(doc, s.obj_id, "entry").value_or("")});
      }
    }
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace runs
}  // namespace quen::qdoc::history_source
