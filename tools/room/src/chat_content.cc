// The chat document as a room host's content.
#include "content_kinds.h"
#include "hosted_chat.h"

namespace quen::room {
namespace {

class ChatContent final : public ContentKeptAs<HostedChat> {
 public:
  using ContentKeptAs::ContentKeptAs;

  std::string_view what() const override { return "the conversation"; }
  // "#channel text" posts into that channel; a line that names no channel is refused.
  Status type(std::string_view person, std::string_view line) override {
    return kept_.post(person, line);
  }
  std::optional<std::string> readable() override { return kept_.conversation(); }
  std::optional<bool> shows(std::string_view needle) const override {
    return kept_.holds_text(needle);
  }
  Result<std::string> markdown() const override {
    return fail("the conversation has no Markdown form");
  }
  bool hears_the_room() const override { return true; }
};

}  // namespace

Result<std::unique_ptr<HostedContent>> chat_content(const HostOptions& options) {
  if (options.markdown) return fail("a chat document does not start from Markdown");
  if (!options.load)
    return fail("hosting a chat document needs --load (a saved document or .json)");
  auto chat = HostedChat::from_file(options.name, *options.load);
  if (!chat) return std::unexpected(std::move(chat.error()));
  return std::make_unique<ChatContent>(std::move(*chat));
}

}  // namespace quen::room
