// Change reports: what the ops noted since the last report touched, per object, with list and
// text positions taken from the document as it is now.
#include <algorithm>

#include "doc_impl.h"

namespace automerge {

using namespace detail;

void Document::report_changes(bool on) {
  impl_->s.log_ops = on;
  if (!on) {
    impl_->s.logged_ops.clear();
    impl_->s.logged_whole = false;
  }
}

namespace {

// An op's mark on its object: a map key, a list or text element, or the object's marks.
struct Touch {
  std::uint32_t obj;
  std::uint32_t item;  // key id, element op index, or kMarks
  auto operator<=>(const Touch&) const = default;
};
constexpr std::uint32_t kMarks = kNone;

// Sorted, merged ranges of the elements `elems` (visible ones one wide, deleted ones empty).
std::vector<ChangedRange> ranges_of(const OpSet& s, std::span<const std::uint32_t> elems) {
  std::vector<ChangedRange> spans;
  spans.reserve(elems.size());
  for (auto e : elems) spans.push_back({s.elem_index(e, true), s.ops[e].elem_visible ? 1u : 0u});
  std::sort(spans.begin(), spans.end(), [](const ChangedRange& a, const ChangedRange& b) {
    return a.start != b.start ? a.start < b.start : a.length > b.length;
  });
  std::vector<ChangedRange> out;
  for (const auto& r : spans) {
    if (!out.empty() && r.start <= out.back().start + out.back().length) {
      const std::size_t end = std::max(out.back().start + out.back().length, r.start + r.length);
      out.back().length = end - out.back().start;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace

ChangeReport Document::take_changes() {
  OpSet& s = impl_->s;
  ChangeReport out;
  out.whole_document = s.logged_whole;
  std::vector<std::uint32_t> ops = std::move(s.logged_ops);
  s.logged_ops.clear();
  s.logged_whole = false;
  if (out.whole_document) return out;

  std::vector<Touch> touches;
  touches.reserve(ops.size());
  Op record;
  for (auto i : ops) {
    if (!s.holds(i)) continue;
    const Op& op = s.op_at(i, record);
    if (s.objects[op.obj].map)
      touches.push_back({op.obj, op.key});
    else if (op.action == kMark)
      touches.push_back({op.obj, kMarks});
    else
      touches.push_back({op.obj, op.insert ? i : op.key});
  }
  std::sort(touches.begin(), touches.end());
  touches.erase(std::unique(touches.begin(), touches.end()), touches.end());

  std::vector<std::uint32_t> elems;
  for (std::size_t at = 0; at < touches.size();) {
    const std::uint32_t obj = touches[at].obj;
    ObjectChanges changes;
    changes.obj = s.obj_id(obj);
    changes.type = s.objects[obj].type;
    elems.clear();
    for (; at < touches.size() && touches[at].obj == obj; ++at) {
      const std::uint32_t item = touches[at].item;
      if (s.objects[obj].map)
        changes.keys.push_back(s.names[item]);
      else if (item == kMarks)
        changes.marks = true;
      else
        elems.push_back(item);
    }
    std::sort(changes.keys.begin(), changes.keys.end());
    if (!elems.empty()) changes.ranges = ranges_of(s, elems);
    out.objects.push_back(std::move(changes));
  }
  // By object id: counter, then actor; the root (counter 0) first.
  std::sort(out.objects.begin(), out.objects.end(),
            [](const ObjectChanges& a, const ObjectChanges& b) {
              if (a.obj.counter() != b.obj.counter()) return a.obj.counter() < b.obj.counter();
              return a.obj.actor() < b.obj.actor();
            });
  return out;
}

}  // namespace automerge
