// The chat document as a room host's content.
#include "content_kinds.h"
#include "hosted_chat.h"

namespace quen::room {
namespace {

class ChatContent final : public HostedContent {
 public:
  explicit ChatContent(HostedChat chat) : chat_(std::move(chat)) {}

  std::string_view what() const override { return "the conversation"; }
  // "#channel text" posts into that channel; a line that names no channel is refused.
  Status type(std::string_view person, std::string_view line) override {
    return chat_.post(person, line);
  }
  Result<bool> merge_snapshot(std::span<const std::uint8_t> bytes) override {
    return chat_.merge_snapshot(bytes);
  }
  Result<bool> merge_changes(std::span<const std::uint8_t> bytes) override {
    return chat_.merge_changes(bytes);
  }
  std::vector<std::uint8_t> snapshot() override { return chat_.snapshot(); }
  std::vector<std::uint8_t> take_own_changes() override { return chat_.take_own_changes(); }
  std::string state() const override { return state_of_heads(chat_.doc().heads()); }
  std::optional<std::string> readable() override { return chat_.conversation(); }
  std::optional<bool> shows(std::string_view needle) const override {
    return chat_.holds_text(needle);
  }
  Result<std::string> markdown() const override {
    return fail("the conversation has no Markdown form");
  }
  bool hears_the_room() const override { return true; }

 private:
  HostedChat chat_;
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
