#include "chat_host.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "hosted_chat.h"
#include "quen/base/clock.h"
#include "quen/base/log.h"
#include "quen/collab/collaboration_manager.h"

namespace quen::room {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("quen_room::chat");
  return instance;
}

constexpr Duration kPollSlice = std::chrono::milliseconds(5);

class ChatHost {
 public:
  ChatHost(const HostOptions& options, HostedChat chat,
           std::unique_ptr<collab::CollaborationManager> client)
      : options_(options), chat_(std::move(chat)), client_(std::move(client)) {}

  Status run(const std::atomic<bool>& stop_requested) {
    const Instant started = system_clock().now();
    logger().info("hosting the conversation", {{"route", collab::describe(client_->route())}});
    if (auto st = publish(collab::DocumentState::Kind::Snapshot, chat_.snapshot()); !st) return st;
    show();
    std::size_t next_say = 0;
    while (!stop_requested.load()) {
      const auto elapsed = system_clock().now() - started;
      while (next_say < options_.says.size() && elapsed >= options_.says[next_say].at) {
        if (auto st = post(options_.says[next_say].text); !st) return st;
        ++next_say;
      }
      if (options_.read_stdin) read_typed_lines();
      for (auto& event : client_->poll()) {
        if (auto st = handle(event); !st) return st;
      }
      if (done(elapsed, next_say)) break;
      std::this_thread::sleep_for(kPollSlice);
    }
    return finish();
  }

 private:
  Status post(const std::string& line) {
    if (auto st = chat_.post(options_.person, line); !st) {
      // A line that names no channel is the person's mistake, not the host's end.
      logger().warn(fmt::format("did not post: {}", st.error().message()), {{"line", line}});
      return {};
    }
    logger().info("a person posted a message", {{"person", options_.person}, {"text", line}});
    auto changes = chat_.take_own_changes();
    if (!changes.empty()) {
      if (auto st = publish(collab::DocumentState::Kind::Changes, std::move(changes)); !st)
        return st;
    }
    show();
    return {};
  }

  void read_typed_lines() {
    if (stdin_closed_) return;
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
        if (!line.empty()) (void)post(line);
      }
    }
  }

  Status handle(const collab::CollabEvent& event) {
    if (event.is_error())
      return fail("the broker connection failed: {}", event.get<collab::ErrorEvent>()->message);
    // The room-wide route brings every application's traffic. A participant's announcement
    // means it has not seen this conversation yet, so it gets it whole; other applications'
    // document requests are not for this host.
    if (const auto* delivery = event.get<collab::RoomDelivery>()) {
      const auto* presence = std::get_if<collab::Presence>(&delivery->body);
      if (presence && std::holds_alternative<collab::Presence::Announcement>(presence->what) &&
          delivery->from.app != options_.app) {
        logger().info("a participant joined; offered it the conversation",
                      {{"from", delivery->from_name}});
        return publish(collab::DocumentState::Kind::Snapshot, chat_.snapshot());
      }
    }
    if (auto asking = event.document_request()) {
      return asking->app == options_.app ? answer(*asking) : Status{};
    }
    if (!event.is_document_mutation()) return {};
    auto state = event.document_mutation();
    if (!state || !*state) {
      logger().warn("ignored a document state that cannot be used");
      return {};
    }
    const auto& mutation = **state;
    const bool snapshot = mutation.kind == collab::DocumentState::Kind::Snapshot;
    auto changed =
        snapshot ? chat_.merge_snapshot(mutation.bytes) : chat_.merge_changes(mutation.bytes);
    if (!changed) {
      // Other applications' documents pass by on the room-wide route; only a refusal of this
      // application's own state is worth a warning.
      const auto from = event.sender_route();
      const std::string text = fmt::format("refused a peer's state: {}", changed.error().message());
      if (from && from->app != options_.app) {
        logger().debug(text, {{"bytes", mutation.bytes.size()}, {"app", from->app}});
      } else {
        logger().warn(text, {{"bytes", mutation.bytes.size()}});
      }
      return {};
    }
    logger().info(snapshot ? "merged a peer's snapshot" : "merged a peer's changes",
                  {{"bytes", mutation.bytes.size()}, {"changed", *changed}});
    if (*changed) show();
    return {};
  }

  Status answer(const collab::Route& asking) {
    collab::DocumentState state{collab::DocumentState::Kind::Snapshot, chat_.snapshot()};
    logger().info("answered a document request",
                  {{"from", collab::describe(asking)}, {"bytes", state.bytes.size()}});
    if (asking == client_->route()) return client_->send(collab::Message(std::move(state)));
    return client_->send_to_route(asking, collab::RoomMessage(std::move(state)));
  }

  Status publish(collab::DocumentState::Kind kind, std::vector<std::uint8_t> bytes) {
    return client_->send(collab::Message(collab::DocumentState{kind, std::move(bytes)}));
  }

  void show() {
    if (!options_.print) return;
    std::fprintf(stdout, "%s----\n", chat_.conversation().c_str());
    std::fflush(stdout);
  }

  bool done(Duration elapsed, std::size_t next_say) const {
    if (options_.exit_after && elapsed >= *options_.exit_after) return true;
    if (next_say < options_.says.size()) return false;
    if (options_.until_present && chat_.holds_text(*options_.until_present)) return true;
    if (options_.until_gone && !chat_.holds_text(*options_.until_gone)) return true;
    return false;
  }

  Status finish() {
    if (options_.save) {
      const auto bytes = chat_.snapshot();
      std::ofstream out(*options_.save, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      if (!out) return fail("cannot write {}", options_.save->string());
    }
    if (auto barrier = client_->begin_document_publication_barrier()) (void)barrier->wait();
    client_->leave();
    return {};
  }

  const HostOptions& options_;
  bool stdin_closed_ = false;
  std::string typed_;
  HostedChat chat_;
  std::unique_ptr<collab::CollaborationManager> client_;
};

}  // namespace

Status run_chat_host(const HostOptions& options, const std::atomic<bool>& stop_requested) {
  if (options.markdown) return fail("a chat document does not start from Markdown");
  if (!options.load)
    return fail("hosting a chat document needs --load (a saved document or .json)");
  auto chat = HostedChat::from_file(options.name, *options.load);
  if (!chat) return std::unexpected(std::move(chat.error()).context("prepare the document"));
  auto fd = collab::connect_unix_socket(options.socket.string());
  if (!fd)
    return std::unexpected(
        std::move(fd.error()).context(fmt::format("connect to {}", options.socket.string())));
  auto client = collab::CollaborationManager::for_route_from(
      collab::ConnectedSocket{*fd}, options.app, options.room, options.record, options.name,
      std::nullopt, "application");
  if (!client) return std::unexpected(std::move(client.error()).context("join the room"));
  if (auto joined = (*client)->join_route(collab::Route::room_wide(options.room)); !joined) {
    return std::unexpected(std::move(joined.error()).context("join the room-wide route"));
  }
  ChatHost host(options, std::move(*chat), std::move(*client));
  return host.run(stop_requested);
}

}  // namespace quen::room
