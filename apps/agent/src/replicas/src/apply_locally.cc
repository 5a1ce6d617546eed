#include "quen/agent/replicas/apply_locally.h"

#include <algorithm>

#include "apply_logger.h"
#include "quen/base/log.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/model.h"

namespace quen::agent::replicas {
namespace {

// Every text object under `obj` with its content, found by walking maps and lists. Cheaper
// than keeping a copy of the whole document for the comparison.
void collect_texts(const automerge::Document& doc, const automerge::ObjId& obj,
                   automerge::ObjType type, TextSnapshot& out) {
  if (type == automerge::ObjType::Text) {
    out.owned.emplace(obj, doc.text(obj));
    return;
  }
  auto visit = [&](const automerge::Value& value) {
    if (value.is_object) collect_texts(doc, value.obj_id, value.obj_type, out);
  };
  if (type == automerge::ObjType::List) {
    for (const auto& item : doc.list_items(obj)) visit(item);
    return;
  }
  for (const auto& key : doc.keys(obj)) {
    if (auto value = doc.get(obj, automerge::Prop(key))) visit(*value);
  }
}

// Marks the changed span of every text object the open transaction touched with the author's
// name. `before` holds the texts as they were before the action; a text object missing there is
// new.
Status mark_authorship(Replica& replica, const TextSnapshot& before) {
  if (replica.author.empty()) return {};
  automerge::Document& doc = replica.doc;
  auto handle = qdoc::model::open(doc);
  auto ids = qdoc::IdGen::from_actor_hex(doc.actor().hex());
  for (const auto& text : doc.text_objects_changed()) {
    const std::string_view old_text = before.find(text).value_or(std::string_view());
    std::string new_text = doc.text(text);
    auto span = changed_span(old_text, new_text);
    if (!span) continue;
    if (handle) {
      qdoc::MutCtx ctx{doc, *handle, ids};
      if (auto st = qdoc::DocMut::stage_mark(ctx, text, span->start, span->end, "author",
                                             qdoc::AttrValue(replica.author));
          !st)
        return st;
    } else {
      // Documents of other applications have no word-processor handle; the mark is the same.
      automerge::Mark mark{span->start, span->end, "author",
                           automerge::ScalarValue(replica.author)};
      if (auto st = doc.mark(text, mark, automerge::Expand::None); !st)
        return fail("mark authorship: {}", st.error().message);
    }
  }
  return {};
}

}  // namespace

std::optional<std::string_view> TextSnapshot::find(const automerge::ObjId& text) const {
  if (lent) {
    if (auto found = lent(text)) return found;
  }
  if (auto it = owned.find(text); it != owned.end()) return std::string_view(it->second);
  return std::nullopt;
}

void read_texts(const automerge::Document& doc, TextSnapshot& into,
                std::span<const std::string_view> skipped) {
  const automerge::ObjId root = automerge::ObjId::root();
  for (const auto& key : doc.keys(root)) {
    if (std::find(skipped.begin(), skipped.end(), key) != skipped.end()) continue;
    auto value = doc.get(root, automerge::Prop(key));
    if (value && value->is_object) collect_texts(doc, value->obj_id, value->obj_type, into);
  }
}

std::optional<ChangedSpan> changed_span(std::string_view before, std::string_view after) {
  std::u32string a = unicode::to_utf32(before);
  std::u32string b = unicode::to_utf32(after);
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  if (b.size() - suffix <= prefix) return std::nullopt;
  return ChangedSpan{prefix, b.size() - suffix};
}

Result<LocalOutcome> apply_locally(Replica& replica, std::string_view action_name, ApplyPath path,
                                   const ApplyFn& apply, const SnapshotTexts& snapshot) {
  automerge::Document& doc = replica.doc;
  doc.set_actor(replica.actor);
  auto heads_before = doc.heads();
  // The state before the action, for the authorship comparison.
  std::optional<TextSnapshot> before;
  if (!replica.author.empty()) {
    if (snapshot) {
      before = snapshot(doc);
    } else {
      before.emplace();
      read_texts(doc, *before);
    }
  }

  // A failed action leaves nothing behind: whatever it wrote before failing is rolled back, so
  // the next commit cannot carry half of it.
  if (auto applied = apply(doc); !applied) {
    doc.rollback();
    return fail("apply {}: {}", action_name, applied.error().detailed());
  }

  if (before) {
    if (auto marked = mark_authorship(replica, *before); !marked) {
      doc.rollback();
      return std::unexpected(std::move(marked.error()).context("mark authorship"));
    }
  }

  if (doc.pending_ops() > 0) {
    std::optional<std::string> message;
    if (replica.action_context) message = replica.action_context->change_message();
    qdoc::history::commit_stamped_with_message(doc, std::move(message));
  } else if (doc.heads() != heads_before && path == ApplyPath::WordProcessorRecord) {
    logger().warn(
        "this action closed its own transaction before the commit could be stamped, so its "
        "change carries no wall clock",
        {{"action", action_name}});
  }

  auto heads_after = doc.heads();
  if (heads_after == heads_before) return NothingChanged{};
  auto bytes = doc.save_incremental();
  if (bytes.empty()) return NothingChanged{};
  std::optional<automerge::ChangeHash> newest;
  if (heads_after.size() == 1) newest = heads_after.front();
  return ChangesToPublish{std::move(bytes), newest};
}

}  // namespace quen::agent::replicas
