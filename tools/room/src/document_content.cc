// The word-processor document and the photo library as a room host's content; both are kept
// as a HostedDocument.
#include <fmt/format.h>

#include "content_kinds.h"
#include "hosted_document.h"
#include "photos_room.h"
#include "quen/base/log.h"

namespace quen::room {
namespace {

const log::Logger& document_logger() {
  static const log::Logger instance("quen_room::host");
  return instance;
}

bool any_block_holds(const HostedDocument& doc, std::string_view needle) {
  for (const auto& text : doc.block_texts())
    if (text.find(needle) != std::string::npos) return true;
  return false;
}

class WriterContent final : public ContentKeptAs<HostedDocument> {
 public:
  using ContentKeptAs::ContentKeptAs;

  std::string_view what() const override { return "the document"; }
  Status type(std::string_view person, std::string_view line) override {
    return kept_.say(person, line);
  }

  // While a peer's change has taken the document's layout away, there is nothing to show; the
  // last document that could be shown is kept for --save-markdown until the layout is back.
  std::optional<std::string> readable() override {
    if (!kept_.has_layout()) {
      if (!layout_lost_)
        document_logger().warn(
            "the document has lost its word-processor layout; waiting for it to return");
      layout_lost_ = true;
      return std::nullopt;
    }
    if (layout_lost_) document_logger().info("the document has its word-processor layout again");
    layout_lost_ = false;
    last_markdown_ = kept_.markdown();
    return last_markdown_;
  }

  // Without its layout the document shows no paragraphs; that says nothing about the text.
  std::optional<bool> shows(std::string_view needle) const override {
    if (layout_lost_) return std::nullopt;
    return any_block_holds(kept_, needle);
  }

  Result<std::string> markdown() const override {
    if (kept_.has_layout()) return kept_.markdown();
    document_logger().warn(
        "the document has no word-processor layout; its last shown form is saved");
    return last_markdown_;
  }

 private:
  bool layout_lost_ = false;
  std::string last_markdown_;
};

class PhotosContent final : public ContentKeptAs<HostedDocument> {
 public:
  using ContentKeptAs::ContentKeptAs;

  std::string_view what() const override { return "the photo library"; }
  Status type(std::string_view, std::string_view) override {
    return fail("the photo library takes no typed paragraphs");
  }
  std::optional<std::string> readable() override { return photos_summary(kept_.doc()); }
  std::optional<bool> shows(std::string_view needle) const override {
    return photos_summary(kept_.doc()).find(needle) != std::string::npos;
  }
  Result<std::string> markdown() const override {
    return fail("the photo library has no Markdown form");
  }
};

}  // namespace

Result<std::unique_ptr<HostedContent>> writer_content(const HostOptions& options) {
  auto doc = options.markdown ? HostedDocument::from_file(options.name, *options.markdown, true)
             : options.load   ? HostedDocument::from_file(options.name, *options.load, false)
                              : HostedDocument::empty(options.name);
  if (!doc) return std::unexpected(std::move(doc.error()));
  return std::make_unique<WriterContent>(std::move(*doc));
}

Result<std::unique_ptr<HostedContent>> photos_content(const HostOptions& options) {
  auto doc = photos_starting_document(options);
  if (!doc) return std::unexpected(std::move(doc.error()));
  return std::make_unique<PhotosContent>(std::move(*doc));
}

}  // namespace quen::room
