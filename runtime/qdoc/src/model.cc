#include "quen/qdoc/model.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "blocks.h"
#include "layout.h"
#include "quen/qdoc/history.h"
#include "styles.h"

namespace quen::qdoc::model {

using automerge::ObjId;
using automerge::ObjType;

namespace {

const ObjId kRoot = ObjId::root();

std::optional<ObjId> root_map(const automerge::Document& doc, std::string_view key) {
  return layout::child(doc, kRoot, key, ObjType::Map);
}

// Document position of an anchored record, for ordering records as they appear in the text.
// The index of block positions is built on first use: most documents have at most one record
// of each kind, and those need no ordering.
class Positions {
 public:
  explicit Positions(const View& view) : view_(view) {}
  // (region, block index, start); records without a live anchor sort last.
  std::tuple<int, std::size_t, std::uint64_t> key(const std::optional<TextRange>& range) const {
    constexpr auto kLast = std::numeric_limits<std::size_t>::max();
    if (!range) return {3, kLast, std::numeric_limits<std::uint64_t>::max()};
    const auto& index = this->index();
    auto it = index.find(std::make_pair(static_cast<int>(range->region), range->block));
    if (it == index.end()) return {3, kLast, range->start};
    return {static_cast<int>(range->region), it->second, range->start};
  }

 private:
  using Index = std::map<std::pair<int, std::string>, std::size_t>;
  const Index& index() const {
    if (!index_) {
      index_.emplace();
      for (Region r : {Region::Body, Region::Header, Region::Footer}) {
        const auto& blocks = view_.region(r);
        for (std::size_t i = 0; i < blocks.size(); ++i)
          index_->emplace(std::make_pair(static_cast<int>(r), blocks[i].id), i);
      }
    }
    return *index_;
  }

  const View& view_;
  mutable std::optional<Index> index_;
};

template <typename Record>
void sort_by_anchor(std::vector<Record>& records, const Positions& positions,
                    std::optional<TextRange> Record::*range) {
  if (records.size() < 2) return;
  std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
    auto ka = positions.key(a.*range);
    auto kb = positions.key(b.*range);
    if (ka != kb) return ka < kb;
    return a.id < b.id;
  });
}

std::vector<Block> body_blocks_of(const automerge::Document& doc, const ObjId& record) {
  auto map = layout::child(doc, record, "blocks", ObjType::Map);
  if (!map) return {};
  return blocks::read_all(doc, *map);
}

Region region_field(const automerge::Document& doc, const ObjId& record) {
  auto name = layout::string_at(doc, record, "region");
  if (!name) return Region::Body;
  return layout::region_from_name(*name).value_or(Region::Body);
}

// A resolved comment is read only when asked for: the view lists open comments, while the
// calls that clean up after resolving still need its anchor and replies.
std::optional<Comment> read_comment(const automerge::Document& doc, const ObjId& comments,
                                    const std::string& id, bool include_resolved = false) {
  auto map = layout::child(doc, comments, id, ObjType::Map);
  if (!map) return std::nullopt;
  if (!include_resolved && layout::bool_at(doc, *map, "resolved").value_or(false))
    return std::nullopt;
  Comment comment;
  comment.id = id;
  comment.author = layout::string_at(doc, *map, "author").value_or("");
  comment.date = layout::string_at(doc, *map, "date").value_or("");
  comment.blocks = body_blocks_of(doc, *map);
  if (auto replies = layout::child(doc, *map, "replies", ObjType::List)) {
    for (const auto& item : doc.list_items(*replies)) {
      if (!item.is_object || item.obj_type != ObjType::Map) continue;
      CommentReply reply;
      reply.id = layout::string_at(doc, item.obj_id, "id").value_or("");
      reply.author = layout::string_at(doc, item.obj_id, "author").value_or("");
      reply.date = layout::string_at(doc, item.obj_id, "date").value_or("");
      reply.blocks = body_blocks_of(doc, item.obj_id);
      comment.replies.push_back(std::move(reply));
    }
  }
  if (auto block = layout::string_at(doc, *map, "anchor_block"))
    comment.anchor = blocks::anchor(doc, Region::Body, *block, layout::kCommentMark, id);
  return comment;
}

std::optional<TrackedChange> read_change(const automerge::Document& doc, const ObjId& changes,
                                         const std::string& id) {
  auto map = layout::child(doc, changes, id, ObjType::Map);
  if (!map) return std::nullopt;
  TrackedChange change;
  change.id = id;
  change.kind = layout::string_at(doc, *map, "kind").value_or("") == "deletion"
                    ? ChangeKind::Deletion
                    : ChangeKind::Insertion;
  change.author = layout::string_at(doc, *map, "author").value_or("");
  change.date = layout::string_at(doc, *map, "date").value_or("");
  if (auto block = layout::string_at(doc, *map, "block")) {
    auto mark =
        change.kind == ChangeKind::Deletion ? layout::kDeletionMark : layout::kInsertionMark;
    change.range = blocks::anchor(doc, region_field(doc, *map), *block, mark, id);
  }
  return change;
}

std::vector<Comment> read_comments(const automerge::Document& doc) {
  std::vector<Comment> out;
  auto comments = root_map(doc, layout::kComments);
  if (!comments) return out;
  for (const auto& id : doc.keys(*comments))
    if (auto comment = read_comment(doc, *comments, id)) out.push_back(std::move(*comment));
  return out;
}

std::vector<TrackedChange> read_changes(const automerge::Document& doc) {
  std::vector<TrackedChange> out;
  auto changes = root_map(doc, layout::kChanges);
  if (!changes) return out;
  for (const auto& id : doc.keys(*changes))
    if (auto change = read_change(doc, *changes, id)) out.push_back(std::move(*change));
  return out;
}

std::vector<Note> read_notes(const automerge::Document& doc) {
  std::vector<Note> out;
  auto notes = root_map(doc, layout::kNotes);
  if (!notes) return out;
  for (const auto& id : layout::keys_of_type(doc, *notes, ObjType::Map)) {
    auto map = *layout::child(doc, *notes, id, ObjType::Map);
    Note note;
    note.id = id;
    note.marker = layout::string_at(doc, map, "marker").value_or("");
    note.blocks = body_blocks_of(doc, map);
    if (auto block = layout::string_at(doc, map, "block"))
      note.anchor = blocks::anchor(doc, region_field(doc, map), *block, layout::kNoteMark, id);
    out.push_back(std::move(note));
  }
  return out;
}

std::vector<Field> read_fields(const automerge::Document& doc) {
  std::vector<Field> out;
  auto fields = root_map(doc, layout::kFields);
  if (!fields) return out;
  for (const auto& id : layout::keys_of_type(doc, *fields, ObjType::Map)) {
    auto map = *layout::child(doc, *fields, id, ObjType::Map);
    Field field;
    field.id = id;
    field.kind = layout::string_at(doc, map, "kind").value_or("");
    if (auto block = layout::string_at(doc, map, "block"))
      field.range = blocks::anchor(doc, region_field(doc, map), *block, layout::kFieldMark, id);
    out.push_back(std::move(field));
  }
  return out;
}

std::vector<Bookmark> read_bookmarks(const automerge::Document& doc) {
  std::vector<Bookmark> out;
  auto bookmarks = root_map(doc, layout::kBookmarks);
  if (!bookmarks) return out;
  for (const auto& name : layout::keys_of_type(doc, *bookmarks, ObjType::Map)) {
    auto map = *layout::child(doc, *bookmarks, name, ObjType::Map);
    Bookmark bookmark;
    bookmark.name = name;
    auto block = layout::string_at(doc, map, "block");
    auto start = layout::int_at(doc, map, "start");
    auto end = layout::int_at(doc, map, "end");
    if (block && start && end && *start >= 0 && *end >= *start) {
      bookmark.range = TextRange{region_field(doc, map), *block, static_cast<std::uint64_t>(*start),
                                 static_cast<std::uint64_t>(*end)};
    }
    out.push_back(std::move(bookmark));
  }
  return out;
}

std::map<std::string, std::string> read_meta(const automerge::Document& doc) {
  std::map<std::string, std::string> out;
  auto meta = root_map(doc, layout::kMeta);
  if (!meta) return out;
  for (const auto& key : doc.keys(*meta))
    if (auto text = layout::string_at(doc, *meta, key)) out.emplace(key, *text);
  return out;
}

}  // namespace

Result<DocMut> open(const automerge::Document& doc) {
  auto marker = layout::string_at(doc, kRoot, layout::kSchemaKey);
  if (!marker || *marker != layout::kSchemaValue)
    return fail("the document carries no word-processor schema marker");
  auto body = root_map(doc, layout::kBody);
  if (!body) return fail("the document has no body block map");
  return DocMutAccess::make(*body);
}

Result<DocMut> create(automerge::Document& doc) {
  if (!doc.keys(kRoot).empty()) return fail("the document is not empty");
  auto write = [&]() -> Status {
    auto st = doc.put(kRoot, layout::key(layout::kSchemaKey), std::string(layout::kSchemaValue));
    if (!st) return layout::status_of(st);
    st = doc.put(kRoot, layout::key(layout::kSchemaVersionKey), std::int64_t{1});
    if (!st) return layout::status_of(st);
    for (auto key : {layout::kBody, layout::kHeader, layout::kFooter, layout::kStyles,
                     layout::kComments, layout::kChanges, layout::kNotes, layout::kBookmarks,
                     layout::kFields, layout::kMeta, layout::kBlobs}) {
      auto created = doc.put_object(kRoot, layout::key(key), ObjType::Map);
      if (!created) return std::unexpected(layout::error_of(created.error()));
    }
    auto runs = doc.put_object(kRoot, layout::key(layout::kRuns), ObjType::List);
    if (!runs) return std::unexpected(layout::error_of(runs.error()));
    return styles::write_builtins(doc);
  };
  if (auto st = write(); !st) {
    doc.rollback();
    return std::unexpected(std::move(st.error()).context("create the document layout"));
  }
  history::commit_stamped_with_message(doc, std::string("create a word-processor document"));
  return open(doc);
}

Result<automerge::Document> new_document(const automerge::ActorId& actor) {
  automerge::Document doc(actor);
  auto handle = create(doc);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return doc;
}

std::vector<Block> materialize_region(const automerge::Document& doc, const DocMut& handle,
                                      Region region, const Reading& reading) {
  auto map = region_obj(doc, handle, region);
  if (!map) return {};
  return blocks::read_all(doc, *map, reading, region);
}

View materialize(const automerge::Document& doc, const DocMut& handle, const Reading& reading) {
  View view;
  view.body = materialize_region(doc, handle, Region::Body, reading);
  view.header = materialize_region(doc, handle, Region::Header, reading);
  view.footer = materialize_region(doc, handle, Region::Footer, reading);
  materialize_records(doc, view);
  return view;
}

void materialize_records(const automerge::Document& doc, View& view) {
  Positions positions(view);
  view.comments = read_comments(doc);
  sort_by_anchor(view.comments, positions, &Comment::anchor);
  view.changes = read_changes(doc);
  sort_by_anchor(view.changes, positions, &TrackedChange::range);
  view.notes = read_notes(doc);
  sort_by_anchor(view.notes, positions, &Note::anchor);
  view.fields = read_fields(doc);
  sort_by_anchor(view.fields, positions, &Field::range);
  view.bookmarks = read_bookmarks(doc);
  view.styles = styles::read_live(doc);
  view.meta = read_meta(doc);
}

std::vector<std::string> blocks_in_order(const automerge::Document& doc, const DocMut& handle) {
  std::vector<std::string> out;
  for (auto& entry : blocks::order_of(doc, handle.body())) out.push_back(std::move(entry.id));
  return out;
}

std::optional<std::string> first_block(const automerge::Document& doc, const DocMut& handle) {
  auto first = blocks::first_of(doc, handle.body());
  if (!first) return std::nullopt;
  return std::move(first->id);
}

std::optional<std::string> block_text(const automerge::Document& doc, const DocMut& handle,
                                      std::string_view block) {
  auto map = layout::child(doc, handle.body(), block, ObjType::Map);
  if (!map) return std::nullopt;
  if (auto text = layout::child(doc, *map, layout::kText, ObjType::Text)) return doc.text(*text);
  return layout::string_at(doc, *map, layout::kText).value_or("");
}

std::vector<std::string> style_ids(const automerge::Document& doc, const DocMut&) {
  std::vector<std::string> out;
  for (auto& style : styles::read_live(doc)) out.push_back(std::move(style.id));
  return out;
}

bool style_is_tombstoned(const automerge::Document& doc, const DocMut&, std::string_view style) {
  return styles::is_deleted(doc, style);
}

std::optional<TextRange> comment_range(const automerge::Document& doc, const DocMut&,
                                       std::string_view comment) {
  auto comments = root_map(doc, layout::kComments);
  if (!comments) return std::nullopt;
  auto found = read_comment(doc, *comments, std::string(comment), true);
  if (!found) return std::nullopt;
  return found->anchor;
}

std::vector<std::string> comment_reply_ids(const automerge::Document& doc, const DocMut&,
                                           std::string_view comment) {
  std::vector<std::string> out;
  auto comments = root_map(doc, layout::kComments);
  if (!comments) return out;
  auto found = read_comment(doc, *comments, std::string(comment), true);
  if (!found) return out;
  for (auto& reply : found->replies) out.push_back(std::move(reply.id));
  return out;
}

std::vector<std::string> comment_ids(const automerge::Document& doc, const DocMut& handle) {
  std::vector<std::string> out;
  for (auto& comment : materialize(doc, handle).comments) out.push_back(std::move(comment.id));
  return out;
}

std::vector<std::string> change_ids(const automerge::Document& doc, const DocMut& handle) {
  // Ordering needs only where the blocks are, not what they say.
  const Reading outline = Reading::outline();
  View view;
  view.body = materialize_region(doc, handle, Region::Body, outline);
  view.header = materialize_region(doc, handle, Region::Header, outline);
  view.footer = materialize_region(doc, handle, Region::Footer, outline);
  auto changes = read_changes(doc);
  sort_by_anchor(changes, Positions(view), &TrackedChange::range);
  std::vector<std::string> out;
  for (auto& change : changes) out.push_back(std::move(change.id));
  return out;
}

std::optional<TextRange> change_range(const automerge::Document& doc, const DocMut&,
                                      std::string_view change) {
  auto changes = root_map(doc, layout::kChanges);
  if (!changes) return std::nullopt;
  auto found = read_change(doc, *changes, std::string(change));
  if (!found) return std::nullopt;
  return found->range;
}

std::optional<ObjId> region_obj(const automerge::Document& doc, const DocMut& handle,
                                Region region) {
  if (region == Region::Body) return handle.body();
  return root_map(doc, layout::region_key(region));
}

std::optional<ObjId> block_obj(const automerge::Document& doc, const ObjId& region_map,
                               std::string_view block) {
  return layout::child(doc, region_map, block, ObjType::Map);
}

std::optional<std::string> meta_str(const automerge::Document& doc, const DocMut&,
                                    std::string_view key) {
  auto meta = root_map(doc, layout::kMeta);
  if (!meta) return std::nullopt;
  return layout::string_at(doc, *meta, key);
}

IdGen seeded_id_gen(const automerge::Document& doc, const DocMut&) {
  return IdGen::from_actor_hex(doc.actor().hex());
}

}  // namespace quen::qdoc::model
