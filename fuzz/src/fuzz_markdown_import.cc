// libFuzzer target: Markdown imported into a new word-processor document, then exported.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const automerge::ActorId actor(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("fuzz"), 4));
  auto doc = quen::qdoc::model::new_document(actor);
  if (!doc) return 0;
  auto handle = quen::qdoc::model::open(*doc);
  if (!handle) return 0;
  auto ids = quen::qdoc::model::seeded_id_gen(*doc, *handle);
  quen::qdoc::MutCtx ctx{*doc, *handle, ids};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (quen::qdoc::MarkdownCodec().import(text, ctx)) {
    doc->commit();
    (void)quen::qdoc::markdown::export_document(*doc, *handle);
  }
  return 0;
}
