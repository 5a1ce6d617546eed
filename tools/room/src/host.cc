#include "host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "chat_host.h"
#include "hosted_document.h"
#include "photos_room.h"
#include "quen/base/clock.h"
#include "quen/base/log.h"
#include "quen/collab/collaboration_manager.h"

namespace quen::room {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("quen_room::host");
  return instance;
}

// The longest the loop waits with nothing to do: a stop signal that lands just before a wait
// begins is still seen this soon.
constexpr Duration kLongestWait = std::chrono::milliseconds(250);

Result<HostedDocument> starting_document(const HostOptions& options) {
  if (hosts_photos(options)) return photos_starting_document(options);
  if (options.markdown) return HostedDocument::from_file(options.name, *options.markdown, true);
  if (options.load) return HostedDocument::from_file(options.name, *options.load, false);
  return HostedDocument::empty(options.name);
}

bool holds_text(const HostedDocument& doc, const std::string& needle) {
  for (const auto& text : doc.block_texts())
    if (text.find(needle) != std::string::npos) return true;
  return false;
}

// A full disk often shows only when the buffered bytes are flushed, so the file is closed
// and checked before the write counts as done.
Status write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot write {}", path.string());
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.flush();
  out.close();
  if (out.fail()) return fail("cannot write {}: the bytes did not reach the file", path.string());
  return {};
}

class Host {
 public:
  Host(const HostOptions& options, HostedDocument doc,
       std::unique_ptr<collab::CollaborationManager> client)
      : options_(options), doc_(std::move(doc)), client_(std::move(client)) {}

  // Whatever ends the hosting (a stop, an exit condition, a failed broker connection), the
  // document is saved; a failed save makes the run fail even when the hosting went well.
  Status run(const std::atomic<bool>& stop_requested) {
    Status hosted = serve(stop_requested);
    Status saved = save();
    if (hosted) {
      leave();
      return saved;
    }
    if (!saved) {
      logger().error(fmt::format("the hosting ended: {}", hosted.error().render()));
      return saved;
    }
    return hosted;
  }

 private:
  Status serve(const std::atomic<bool>& stop_requested) {
    const Instant started = system_clock().now();
    logger().info("hosting the document", {{"route", collab::describe(client_->route())},
                                           {"blocks", doc_.block_texts().size()}});
    // Whoever is already waiting gets the document without asking again.
    if (auto st = publish(collab::DocumentState::Kind::Snapshot, doc_.snapshot()); !st) return st;
    show();
    std::size_t next_say = 0;
    while (!stop_requested.load()) {
      const auto elapsed = system_clock().now() - started;
      while (next_say < options_.says.size() && elapsed >= options_.says[next_say].at) {
        if (auto st = say(options_.says[next_say].text); !st) return st;
        ++next_say;
      }
      if (options_.read_stdin) {
        if (auto st = read_typed_lines(); !st) return st;
      }
      for (auto& event : client_->poll()) {
        if (auto st = handle(event); !st) return st;
      }
      if (done(elapsed, next_say)) break;
      wait_for_input(started + next_deadline(elapsed, next_say));
    }
    return {};
  }

  // A paragraph the document cannot take (invalid UTF-8, or no layout to put it in) is refused
  // with a warning; only a failed publication ends the hosting.
  Status say(const std::string& text) {
    if (auto st = doc_.say(options_.person, text); !st) {
      logger().warn(fmt::format("refused a typed paragraph: {}", st.error().message()));
      return {};
    }
    logger().info("a person typed a paragraph", {{"person", options_.person}, {"text", text}});
    auto changes = doc_.take_own_changes();
    if (!changes.empty()) {
      if (auto st = publish(collab::DocumentState::Kind::Changes, std::move(changes)); !st)
        return st;
    }
    show();
    return {};
  }

  // When the loop next has something to do by itself, measured from the start: the next scripted
  // paragraph or the exit time, and never later than the longest wait from now.
  Duration next_deadline(Duration elapsed, std::size_t next_say) const {
    Duration next = elapsed + kLongestWait;
    if (next_say < options_.says.size())
      next = std::min<Duration>(next, options_.says[next_say].at);
    if (options_.exit_after) next = std::min<Duration>(next, *options_.exit_after);
    return next;
  }

  // Sleeps until the broker or a person at the keyboard has something for us, or `deadline`.
  void wait_for_input(Instant deadline) {
    const WatchedDescriptor watched[] = {
        client_->readiness(), {options_.read_stdin && !stdin_closed_ ? STDIN_FILENO : -1}};
    system_clock().wait_ready(watched, deadline - system_clock().now());
  }

  // Lines a person types on standard input, without waiting for them.
  Status read_typed_lines() {
    if (stdin_closed_) return {};
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    while (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP))) {
      char buffer[4096];
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        stdin_closed_ = true;
        break;
      }
      typed_.append(buffer, static_cast<std::size_t>(n));
      for (auto newline = typed_.find('\n'); newline != std::string::npos;
           newline = typed_.find('\n')) {
        std::string line = typed_.substr(0, newline);
        typed_.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (auto st = say(line); !st) return st;
      }
    }
    return {};
  }

  Status handle(const collab::CollabEvent& event) {
    if (event.is_error())
      return fail("the broker connection failed: {}", event.get<collab::ErrorEvent>()->message);
    if (auto asking = event.document_request()) return answer(*asking);
    if (!event.is_document_mutation()) return {};
    auto state = event.document_mutation();
    if (!state || !*state) {
      logger().warn("ignored a document state that cannot be used");
      return {};
    }
    const auto& mutation = **state;
    bool snapshot = mutation.kind == collab::DocumentState::Kind::Snapshot;
    auto changed =
        snapshot ? doc_.merge_snapshot(mutation.bytes) : doc_.merge_changes(mutation.bytes);
    if (!changed) {
      logger().warn(fmt::format("refused a peer's state: {}", changed.error().message()),
                    {{"bytes", mutation.bytes.size()}});
      return {};
    }
    logger().info(snapshot ? "merged a peer's snapshot" : "merged a peer's changes",
                  {{"bytes", mutation.bytes.size()}, {"changed", *changed}});
    if (*changed) show();
    return {};
  }

  Status answer(const collab::Route& asking) {
    collab::DocumentState state{collab::DocumentState::Kind::Snapshot, current_snapshot()};
    logger().info("answered a document request",
                  {{"from", collab::describe(asking)}, {"bytes", state.bytes.size()}});
    if (asking == client_->route()) return client_->send(collab::Message(std::move(state)));
    return client_->send_to_route(asking, collab::RoomMessage(std::move(state)));
  }

  // Saving a large document costs far more than sending it: requests for an unchanged document
  // are answered with the bytes saved for the first of them.
  const std::vector<std::uint8_t>& current_snapshot() {
    auto heads = doc_.doc().heads();
    if (!snapshot_ || snapshot_heads_ != heads) {
      snapshot_ = doc_.snapshot();
      snapshot_heads_ = std::move(heads);
    }
    return *snapshot_;
  }

  Status publish(collab::DocumentState::Kind kind, std::vector<std::uint8_t> bytes) {
    return client_->send(collab::Message(collab::DocumentState{kind, std::move(bytes)}));
  }

  // While a peer's change has taken the document's layout away, there is nothing to show; the
  // last document that could be shown is kept for --save-markdown until the layout is back.
  void show() {
    if (hosts_photos(options_)) {
      if (!options_.print) return;
      std::fprintf(stdout, "%s----\n", photos_summary(doc_.doc()).c_str());
      std::fflush(stdout);
      return;
    }
    if (!doc_.has_layout()) {
      if (!layout_lost_)
        logger().warn("the document has lost its word-processor layout; waiting for it to return");
      layout_lost_ = true;
      return;
    }
    if (layout_lost_) logger().info("the document has its word-processor layout again");
    layout_lost_ = false;
    last_markdown_ = doc_.markdown();
    if (!options_.print) return;
    std::fprintf(stdout, "%s----\n", last_markdown_.c_str());
    std::fflush(stdout);
  }

  bool done(Duration elapsed, std::size_t next_say) const {
    if (options_.exit_after && elapsed >= *options_.exit_after) return true;
    // Conditions are judged only once every scripted paragraph has been typed.
    if (next_say < options_.says.size()) return false;
    // Without its layout the document shows no paragraphs; that says nothing about the text.
    if (layout_lost_) return false;
    if (options_.until_present && shows(*options_.until_present)) return true;
    if (options_.until_gone && !shows(*options_.until_gone)) return true;
    return false;
  }

  // Does the document show the text: in a block, or for the photo library in its summary?
  bool shows(const std::string& needle) const {
    if (hosts_photos(options_)) {
      return photos_summary(doc_.doc()).find(needle) != std::string::npos;
    }
    return holds_text(doc_, needle);
  }

  // Both files are attempted even when the first cannot be written.
  Status save() {
    Status status;
    if (options_.save) {
      if (auto st = write_file(*options_.save, doc_.snapshot()); !st) status = st;
    }
    if (options_.save_markdown) {
      std::string markdown = last_markdown_;
      if (doc_.has_layout()) {
        markdown = doc_.markdown();
      } else {
        logger().warn("the document has no word-processor layout; its last shown form is saved");
      }
      std::vector<std::uint8_t> bytes(markdown.begin(), markdown.end());
      if (auto st = write_file(*options_.save_markdown, bytes); !st && status) status = st;
    }
    return status;
  }

  void leave() {
    // Everything sent is out before the connection closes.
    if (auto barrier = client_->begin_document_publication_barrier()) (void)barrier->wait();
    client_->leave();
  }

  const HostOptions& options_;
  bool stdin_closed_ = false;
  bool layout_lost_ = false;
  std::optional<std::vector<std::uint8_t>> snapshot_;
  std::vector<automerge::ChangeHash> snapshot_heads_;
  std::string last_markdown_;
  std::string typed_;
  HostedDocument doc_;
  std::unique_ptr<collab::CollaborationManager> client_;
};

}  // namespace

Status run_host(const HostOptions& options, const std::atomic<bool>& stop_requested) {
  if (options.app == kChatApp) return run_chat_host(options, stop_requested);
  auto doc = starting_document(options);
  if (!doc) return std::unexpected(std::move(doc.error()).context("prepare the document"));
  auto fd = collab::connect_unix_socket(options.socket.string());
  if (!fd)
    return std::unexpected(
        std::move(fd.error()).context(fmt::format("connect to {}", options.socket.string())));
  auto client = collab::CollaborationManager::for_route_from(
      collab::ConnectedSocket{*fd}, options.app, options.room, options.record, options.name,
      std::nullopt, "application");
  if (!client) return std::unexpected(std::move(client.error()).context("join the room"));
  Host host(options, std::move(*doc), std::move(*client));
  return host.run(stop_requested);
}

}  // namespace quen::room
