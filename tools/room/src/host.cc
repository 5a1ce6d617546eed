#include "host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "content_kinds.h"
#include "photos_room.h"
#include "quen/base/clock.h"
#include "quen/base/log.h"
#include "quen/collab/collaboration_manager.h"
#include "quen/collab/snapshot_answers.h"

namespace quen::room {
namespace {

const log::Logger& host_logger() {
  static const log::Logger instance("quen_room::host");
  return instance;
}

constexpr std::string_view kChatApp = "so.quen.chat";

// The longest the loop waits with nothing to do: a stop signal that lands just before a wait
// begins is still seen this soon.
constexpr Duration kLongestWait = std::chrono::milliseconds(250);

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

// One loop for every hosted application: it answers requests, merges what peers send,
// publishes what is typed, and saves whichever way the hosting ends.
class Host {
 public:
  Host(const HostOptions& options, std::unique_ptr<HostedContent> content,
       std::unique_ptr<collab::CollaborationManager> client)
      : options_(options), content_(std::move(content)), client_(std::move(client)) {}

  // Whatever ends the hosting (a stop, an exit condition, a failed broker connection), the
  // content is saved; a failed save makes the run fail even when the hosting went well.
  Status run(const std::atomic<bool>& stop_requested) {
    Status hosted = serve(stop_requested);
    Status saved = save();
    if (hosted) {
      leave();
      return saved;
    }
    if (!saved) {
      host_logger().error(fmt::format("the hosting ended: {}", hosted.error().render()));
      return saved;
    }
    return hosted;
  }

 private:
  Status serve(const std::atomic<bool>& stop_requested) {
    const Instant started = system_clock().now();
    host_logger().info(fmt::format("hosting {}", content_->what()),
                       {{"route", collab::describe(client_->route())}});
    // Whoever is already waiting gets the content without asking again.
    if (auto st = publish(collab::DocumentState::Kind::Snapshot, content_->snapshot()); !st)
      return st;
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
      if (auto st = answer_owed(); !st) return st;
      if (done(elapsed, next_say)) break;
      wait_for_input(started + next_deadline(elapsed, next_say));
    }
    return {};
  }

  // A line the content cannot take (invalid UTF-8, no channel of that name, no layout to put
  // it in) is refused with a warning; only a failed publication ends the hosting.
  Status say(const std::string& text) {
    if (auto st = content_->type(options_.person, text); !st) {
      host_logger().warn(fmt::format("refused a typed paragraph: {}", st.error().message()),
                         {{"line", text}});
      return {};
    }
    host_logger().info("a person typed a paragraph", {{"person", options_.person}, {"text", text}});
    auto changes = content_->take_own_changes();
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
    const Instant now = system_clock().now();
    Duration next = elapsed + kLongestWait;
    if (next_say < options_.says.size())
      next = std::min<Duration>(next, options_.says[next_say].at);
    if (options_.exit_after) next = std::min<Duration>(next, *options_.exit_after);
    if (auto owed = answers_.next_due()) next = std::min<Duration>(next, elapsed + (*owed - now));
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
    if (event.is_error()) {
      // The client's own failures already say so; the broker's reasons do not.
      const std::string& message = event.get<collab::ErrorEvent>()->message;
      constexpr std::string_view kFailed = "the broker connection failed";
      if (message.starts_with(kFailed)) return fail("{}", message);
      return fail("{}: {}", kFailed, message);
    }
    const auto* delivery = event.get<collab::RoomDelivery>();
    if (delivery && content_->hears_the_room()) {
      // The room-wide route brings every application's traffic. A participant's announcement
      // means it has not seen this content yet, so it is offered whole; other applications'
      // document requests are not for this host.
      const auto* presence = std::get_if<collab::Presence>(&delivery->body);
      if (presence && std::holds_alternative<collab::Presence::Announcement>(presence->what) &&
          delivery->from.app != options_.app) {
        if (!answers_.admit(delivery->from, delivery->from_name, content_->state(),
                            system_clock().now()))
          return {};
        host_logger().info(fmt::format("a participant joined; offered it {}", content_->what()),
                           {{"from", delivery->from_name}});
        return publish(collab::DocumentState::Kind::Snapshot, current_snapshot());
      }
      if (event.document_request() && delivery->from.app != options_.app) return {};
    }
    if (auto asking = event.document_request()) return answer(*asking, delivery->from_name);
    if (!event.is_document_mutation()) return {};
    auto state = event.document_mutation();
    if (!state || !*state) {
      host_logger().warn("ignored a document state that cannot be used");
      return {};
    }
    const auto& mutation = **state;
    const bool snapshot = mutation.kind == collab::DocumentState::Kind::Snapshot;
    auto changed = snapshot ? content_->merge_snapshot(mutation.bytes)
                            : content_->merge_changes(mutation.bytes);
    if (!changed) {
      // Other applications' documents pass by on the room-wide route; only a refusal of this
      // application's own state is worth a warning.
      const auto from = event.sender_route();
      const std::string text = fmt::format("refused a peer's state: {}", changed.error().message());
      if (from && from->app != options_.app) {
        host_logger().debug(text, {{"bytes", mutation.bytes.size()}, {"app", from->app}});
      } else {
        host_logger().warn(text, {{"bytes", mutation.bytes.size()}});
      }
      return {};
    }
    host_logger().info(snapshot ? "merged a peer's snapshot" : "merged a peer's changes",
                       {{"bytes", mutation.bytes.size()}, {"changed", *changed}});
    if (*changed) show();
    return {};
  }

  // A peer that asks again for a state it was just sent is answered once when its time is up:
  // a flood of requests costs a snapshot now and then, not one each.
  Status answer(const collab::Route& asking, const std::string& name) {
    if (!answers_.admit(asking, name, content_->state(), system_clock().now())) {
      host_logger().debug("deferred a repeated document request",
                          {{"from", collab::describe(asking)}, {"name", name}});
      return {};
    }
    return send_snapshot(asking, name);
  }

  Status answer_owed() {
    if (!answers_.next_due()) return {};
    for (const auto& peer : answers_.take_due(content_->state(), system_clock().now())) {
      if (auto st = send_snapshot(peer.route, peer.name); !st) return st;
    }
    return {};
  }

  Status send_snapshot(const collab::Route& asking, const std::string& name) {
    collab::DocumentState state{collab::DocumentState::Kind::Snapshot, current_snapshot()};
    host_logger().info(
        "answered a document request",
        {{"from", collab::describe(asking)}, {"name", name}, {"bytes", state.bytes.size()}});
    if (asking == client_->route()) return client_->send(collab::Message(std::move(state)));
    return client_->send_to_route(asking, collab::RoomMessage(std::move(state)));
  }

  // Saving a large document costs far more than sending it: peers asking about an unchanged
  // document are sent the bytes saved for the first of them.
  const std::vector<std::uint8_t>& current_snapshot() {
    auto state = content_->state();
    if (!snapshot_ || snapshot_state_ != state) {
      snapshot_ = content_->snapshot();
      snapshot_state_ = std::move(state);
    }
    return *snapshot_;
  }

  Status publish(collab::DocumentState::Kind kind, std::vector<std::uint8_t> bytes) {
    return client_->send(collab::Message(collab::DocumentState{kind, std::move(bytes)}));
  }

  void show() {
    auto readable = content_->readable();
    if (!options_.print || !readable) return;
    std::fprintf(stdout, "%s----\n", readable->c_str());
    std::fflush(stdout);
  }

  bool done(Duration elapsed, std::size_t next_say) const {
    if (options_.exit_after && elapsed >= *options_.exit_after) return true;
    // Conditions are judged only once every scripted paragraph has been typed.
    if (next_say < options_.says.size()) return false;
    if (options_.until_present && content_->shows(*options_.until_present) == true) return true;
    if (options_.until_gone && content_->shows(*options_.until_gone) == false) return true;
    return false;
  }

  // Both files are attempted even when the first cannot be written.
  Status save() {
    Status status;
    if (options_.save) {
      if (auto st = write_file(*options_.save, content_->snapshot()); !st) status = st;
    }
    if (options_.save_markdown) {
      auto markdown = content_->markdown();
      Status written =
          markdown ? write_file(*options_.save_markdown,
                                std::span(reinterpret_cast<const std::uint8_t*>(markdown->data()),
                                          markdown->size()))
                   : Status(std::unexpected(
                         std::move(markdown.error())
                             .context(fmt::format("write {}", options_.save_markdown->string()))));
      if (!written && status) status = written;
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
  std::optional<std::vector<std::uint8_t>> snapshot_;
  std::string snapshot_state_;
  std::string typed_;
  collab::SnapshotAnswers answers_;
  std::unique_ptr<HostedContent> content_;
  std::unique_ptr<collab::CollaborationManager> client_;
};

}  // namespace

Result<std::unique_ptr<HostedContent>> starting_content(const HostOptions& options) {
  if (options.app == kChatApp) return chat_content(options);
  if (hosts_photos(options)) return photos_content(options);
  return writer_content(options);
}

Status run_host(const HostOptions& options, const std::atomic<bool>& stop_requested) {
  auto content = starting_content(options);
  if (!content) return std::unexpected(std::move(content.error()).context("prepare the document"));
  auto fd = collab::connect_unix_socket(options.socket.string());
  if (!fd)
    return std::unexpected(
        std::move(fd.error()).context(fmt::format("connect to {}", options.socket.string())));
  auto client = collab::CollaborationManager::for_route_from(
      collab::ConnectedSocket{*fd}, options.app, options.room, options.record, options.name,
      std::nullopt, "application");
  if (!client) return std::unexpected(std::move(client.error()).context("join the room"));
  if ((*content)->hears_the_room()) {
    if (auto joined = (*client)->join_route(collab::Route::room_wide(options.room)); !joined)
      return std::unexpected(std::move(joined.error()).context("join the room-wide route"));
  }
  Host host(options, std::move(*content), std::move(*client));
  return host.run(stop_requested);
}

}  // namespace quen::room
