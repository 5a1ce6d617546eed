#include "hosted_document.h"

#include <fstream>
#include <iterator>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/incoming_merge.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"

namespace quen::room {

automerge::ActorId actor_named(std::string_view name) {
  return automerge::ActorId(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

Result<HostedDocument> HostedDocument::empty(std::string_view host_actor) {
  auto actor = actor_named(host_actor);
  auto doc = qdoc::model::new_document(actor);
  if (!doc) return std::unexpected(doc.error());
  HostedDocument hosted(std::move(*doc), actor);
  (void)hosted.doc_.save_incremental();
  return hosted;
}

Result<HostedDocument> HostedDocument::from_markdown(std::string_view host_actor,
                                                     std::string_view text) {
  auto hosted = empty(host_actor);
  if (!hosted) return hosted;
  auto& doc = hosted->doc_;
  auto handle = qdoc::model::open(doc);
  if (!handle) return std::unexpected(handle.error());
  auto ids = qdoc::model::seeded_id_gen(doc, *handle);
  qdoc::MutCtx ctx{doc, *handle, ids};
  if (auto st = qdoc::MarkdownCodec().import(text, ctx); !st)
    return std::unexpected(std::move(st.error()).context("import the markdown"));
  qdoc::history::commit_stamped_with_message(doc, std::string("import markdown"));
  (void)doc.save_incremental();
  return hosted;
}

Result<HostedDocument> HostedDocument::from_saved(std::string_view host_actor,
                                                  std::span<const std::uint8_t> bytes) {
  auto actor = actor_named(host_actor);
  auto doc = automerge::Document::load(bytes, actor);
  if (!doc) return fail("the saved document does not load: {}", doc.error().message);
  if (auto handle = qdoc::model::open(*doc); !handle)
    return std::unexpected(std::move(handle.error()).context("open the saved document"));
  HostedDocument hosted(std::move(*doc), actor);
  (void)hosted.doc_.save_incremental();
  return hosted;
}

HostedDocument HostedDocument::adopt(std::string_view host_actor, automerge::Document doc) {
  auto actor = actor_named(host_actor);
  doc.set_actor(actor);
  HostedDocument hosted(std::move(doc), actor);
  (void)hosted.doc_.save_incremental();
  return hosted;
}

Result<HostedDocument> HostedDocument::from_file(std::string_view host_actor,
                                                 const std::filesystem::path& path, bool markdown) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read {}", path.string());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (markdown) return from_markdown(host_actor, content);
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  return from_saved(host_actor, bytes);
}

Status HostedDocument::say(std::string_view person, std::string_view text) {
  auto handle = qdoc::model::open(doc_);
  if (!handle) return std::unexpected(handle.error());
  doc_.set_actor(actor_named(person));
  auto ids = qdoc::model::seeded_id_gen(doc_, *handle);
  qdoc::MutCtx ctx{doc_, *handle, ids};
  auto order = qdoc::model::blocks_in_order(doc_, *handle);
  std::optional<std::string_view> after;
  if (!order.empty()) after = order.back();
  Status status;
  auto block = qdoc::DocMut::insert_block(ctx, after, qdoc::kParagraph);
  if (!block) {
    status = fail("could not add a paragraph");
  } else {
    status = qdoc::DocMut::splice_text(ctx, *block, 0, 0, text);
  }
  if (status) {
    qdoc::history::commit_stamped(doc_);
  } else {
    doc_.rollback();
  }
  doc_.set_actor(host_);
  return status;
}

Result<bool> HostedDocument::merge_snapshot(std::span<const std::uint8_t> bytes) {
  auto before = doc_.heads();
  if (auto st = qdoc::merge_incoming(doc_, bytes); !st)
    return std::unexpected(std::move(st.error()));
  (void)doc_.save_incremental();
  return doc_.heads() != before;
}

Result<bool> HostedDocument::merge_changes(std::span<const std::uint8_t> bytes) {
  auto before = doc_.heads();
  if (auto loaded = doc_.load_incremental(bytes); !loaded)
    return fail("the changes do not load: {}", loaded.error().message);
  (void)doc_.save_incremental();
  return doc_.heads() != before;
}

std::vector<std::uint8_t> HostedDocument::snapshot() { return doc_.save(); }

std::vector<std::uint8_t> HostedDocument::take_own_changes() { return doc_.save_incremental(); }

bool HostedDocument::has_layout() const { return qdoc::model::open(doc_).has_value(); }

std::string HostedDocument::markdown() const {
  auto handle = qdoc::model::open(doc_);
  if (!handle) return {};
  return qdoc::markdown::export_document(doc_, *handle);
}

std::vector<std::string> HostedDocument::block_texts() const {
  std::vector<std::string> out;
  auto handle = qdoc::model::open(doc_);
  if (!handle) return out;
  for (auto& block : qdoc::model::materialize_region(doc_, *handle, qdoc::Region::Body))
    out.push_back(std::move(block.text));
  return out;
}

}  // namespace quen::room
