// Temporary bodies so the public API links while the real implementation lands.
#include "quen/qdoc/blobstore.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"

namespace quen::qdoc {
namespace {
Status todo() { return fail("not implemented yet"); }
}  // namespace

std::string_view region_name(Region region) {
  switch (region) {
    case Region::Body:
      return "Body";
    case Region::Header:
      return "Header";
    case Region::Footer:
      return "Footer";
  }
  return "Body";
}
bool is_builtin_style(std::string_view name) {
  for (auto s : kBuiltinStyles)
    if (s == name) return true;
  return false;
}
std::string_view change_kind_name(ChangeKind kind) {
  return kind == ChangeKind::Insertion ? "insertion" : "deletion";
}
const std::vector<Block>& View::region(Region r) const {
  return r == Region::Body ? body : r == Region::Header ? header : footer;
}
const Block* View::find(Region r, std::string_view id) const {
  for (const auto& b : region(r))
    if (b.id == id) return &b;
  return nullptr;
}
IdGen IdGen::from_actor_hex(std::string_view actor_hex) { return IdGen(std::string(actor_hex)); }
IdGen IdGen::with_prefix(std::string prefix) { return IdGen(std::move(prefix)); }
std::string IdGen::mint() { return prefix_ + "-" + std::to_string(next_++); }

Status DocMut::splice_text(MutCtx&, std::string_view, std::uint64_t, std::uint64_t,
                           std::string_view) {
  return todo();
}
Status DocMut::splice_text_in(MutCtx&, Region, std::string_view, std::uint64_t, std::uint64_t,
                              std::string_view) {
  return todo();
}
std::optional<automerge::ObjId> DocMut::text_obj(MutCtx&, std::string_view) { return {}; }
std::optional<automerge::ObjId> DocMut::region_text_obj(MutCtx&, Region, std::string_view) {
  return {};
}
std::optional<std::string> DocMut::insert_block(MutCtx&, std::optional<std::string_view>,
                                                std::string_view) {
  return {};
}
std::optional<std::string> DocMut::insert_block_in(MutCtx&, Region, std::optional<std::string_view>,
                                                   std::string_view) {
  return {};
}
Status DocMut::tombstone_block_in(MutCtx&, Region, std::string_view) { return todo(); }
Status DocMut::set_kind(MutCtx&, std::string_view, std::string_view) { return todo(); }
Status DocMut::set_kind_in(MutCtx&, Region, std::string_view, std::string_view) { return todo(); }
Status DocMut::stage_attr(MutCtx&, Region, std::string_view, std::string_view, const AttrValue&) {
  return todo();
}
Status DocMut::remove_attr(MutCtx&, Region, std::string_view, std::string_view) { return todo(); }
Status DocMut::stage_mark(MutCtx&, Region, std::string_view, std::uint64_t, std::uint64_t,
                          std::string_view, const AttrValue&) {
  return todo();
}
Status DocMut::stage_mark(MutCtx&, const automerge::ObjId&, std::uint64_t, std::uint64_t,
                          std::string_view, const AttrValue&) {
  return todo();
}
Status DocMut::remove_mark(MutCtx&, std::string_view, std::uint64_t, std::uint64_t,
                           std::string_view) {
  return todo();
}
Status DocMut::remove_mark_in(MutCtx&, Region, std::string_view, std::uint64_t, std::uint64_t,
                              std::string_view) {
  return todo();
}
Status DocMut::set_style(MutCtx&, std::string_view, const Attrs&) { return todo(); }
Status DocMut::tombstone_style(MutCtx&, std::string_view) { return todo(); }
std::optional<std::string> DocMut::track_change(MutCtx&, Region, std::string_view, std::uint64_t,
                                                std::uint64_t, ChangeKind, std::string_view,
                                                std::string_view) {
  return {};
}
Status DocMut::accept_change(MutCtx&, std::string_view) { return todo(); }
Status DocMut::reject_change(MutCtx&, std::string_view) { return todo(); }
std::optional<std::string> DocMut::insert_comment(MutCtx&, std::string_view, std::string_view) {
  return {};
}
std::optional<std::string> DocMut::insert_comment_block(MutCtx&, std::string_view,
                                                        std::optional<std::string_view>,
                                                        std::string_view) {
  return {};
}
Status DocMut::splice_comment_text(MutCtx&, std::string_view, std::string_view, std::uint64_t,
                                   std::uint64_t, std::string_view) {
  return todo();
}
Status DocMut::add_comment_mark(MutCtx&, std::string_view, std::uint64_t, std::uint64_t,
                                std::string_view) {
  return todo();
}
std::optional<std::string> DocMut::add_comment_reply(MutCtx&, std::string_view, std::string_view,
                                                     std::string_view, std::string_view) {
  return {};
}
Status DocMut::remove_comment_reply(MutCtx&, std::string_view, std::string_view) { return todo(); }
Status DocMut::remove_comment_reply_list(MutCtx&, std::string_view) { return todo(); }
Status DocMut::tombstone_comment(MutCtx&, std::string_view) { return todo(); }
std::optional<std::string> DocMut::insert_note(MutCtx&, Region, std::string_view, std::uint64_t,
                                               std::string_view, std::string_view) {
  return {};
}
Status DocMut::set_bookmark(MutCtx&, std::string_view, Region, std::string_view, std::uint64_t,
                            std::uint64_t) {
  return todo();
}
Status DocMut::remove_bookmark(MutCtx&, std::string_view) { return todo(); }
std::optional<std::string> DocMut::insert_page_number_field(MutCtx&, Region, std::string_view,
                                                            std::uint64_t) {
  return {};
}
std::optional<std::string> DocMut::put_blob(MutCtx&, std::span<const std::uint8_t>) { return {}; }
Status DocMut::set_meta_str(MutCtx&, std::string_view, std::string_view) { return todo(); }

Status MarkdownCodec::import(std::string_view, MutCtx&) const { return todo(); }
std::string MarkdownCodec::export_text(const automerge::Document&, const DocMut&) const {
  return {};
}
namespace markdown {
Result<std::vector<std::string>> import_after(MutCtx&, std::optional<std::string_view>,
                                              std::string_view) {
  return std::unexpected(Error("not implemented yet"));
}
std::string export_document(const automerge::Document&, const DocMut&) { return {}; }
std::string render_inline(const Block& b) { return b.text; }
}  // namespace markdown
}  // namespace quen::qdoc

namespace quen::qdoc::model {
Result<DocMut> open(const automerge::Document&) {
  return std::unexpected(Error("not implemented yet"));
}
Result<DocMut> create(automerge::Document&) {
  return std::unexpected(Error("not implemented yet"));
}
Result<automerge::Document> new_document(const automerge::ActorId&) {
  return std::unexpected(Error("not implemented yet"));
}
View materialize(const automerge::Document&, const DocMut&) { return {}; }
std::vector<Block> materialize_region(const automerge::Document&, const DocMut&, Region) {
  return {};
}
std::vector<std::string> blocks_in_order(const automerge::Document&, const DocMut&) { return {}; }
std::optional<std::string> block_text(const automerge::Document&, const DocMut&, std::string_view) {
  return {};
}
std::vector<std::string> style_ids(const automerge::Document&, const DocMut&) { return {}; }
bool style_is_tombstoned(const automerge::Document&, const DocMut&, std::string_view) {
  return false;
}
std::optional<TextRange> comment_range(const automerge::Document&, const DocMut&,
                                       std::string_view) {
  return {};
}
std::vector<std::string> comment_reply_ids(const automerge::Document&, const DocMut&,
                                           std::string_view) {
  return {};
}
std::vector<std::string> comment_ids(const automerge::Document&, const DocMut&) { return {}; }
std::vector<std::string> change_ids(const automerge::Document&, const DocMut&) { return {}; }
std::optional<TextRange> change_range(const automerge::Document&, const DocMut&, std::string_view) {
  return {};
}
std::optional<automerge::ObjId> region_obj(const automerge::Document&, const DocMut&, Region) {
  return {};
}
std::optional<automerge::ObjId> block_obj(const automerge::Document&, const automerge::ObjId&,
                                          std::string_view) {
  return {};
}
std::optional<std::string> meta_str(const automerge::Document&, const DocMut&, std::string_view) {
  return {};
}
IdGen seeded_id_gen(const automerge::Document& doc, const DocMut&) {
  return IdGen::from_actor_hex(doc.actor().hex());
}
}  // namespace quen::qdoc::model

namespace quen::qdoc::history {
std::vector<Version> versions(const automerge::Document&) { return {}; }
bool is_schema_genesis(const Version& v) { return v.deps.empty(); }
std::optional<automerge::ChangeHash> commit_stamped(automerge::Document&) { return {}; }
std::optional<automerge::ChangeHash> commit_stamped_with_message(automerge::Document&,
                                                                 std::optional<std::string>) {
  return {};
}
}  // namespace quen::qdoc::history

namespace quen::qdoc::history_source {
std::string entry_id_from_hash(const automerge::ChangeHash& h) { return h.hex(); }
namespace runs {
Result<bool> record_run_with_details(automerge::Document&, std::string_view, std::string_view,
                                     std::optional<std::string_view>, std::string_view,
                                     std::string_view, const std::vector<RunStep>&) {
  return false;
}
std::vector<RunRecord> list(const automerge::Document&) { return {}; }
}  // namespace runs
}  // namespace quen::qdoc::history_source

namespace quen::qdoc::blobstore {
std::string content_hash(std::span<const std::uint8_t>) { return {}; }
std::string put(std::span<const std::uint8_t>) { return {}; }
std::optional<Bytes> get(std::string_view) { return {}; }
std::optional<Bytes> get_from_document(const automerge::Document&, std::string_view) { return {}; }
ImageSize sniff(std::span<const std::uint8_t>) { return {}; }
}  // namespace quen::qdoc::blobstore
