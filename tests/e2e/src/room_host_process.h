#pragma once

// quen-room hosts as processes for the scenarios that run them: starting one, fetching its
// document as a peer of the room, reading the files it saved.

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "quen/e2e/broker.h"

namespace quen::e2e {

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool is_snapshot(const collab::RoomDelivery& delivery) {
  const auto* state = std::get_if<collab::DocumentState>(&delivery.body);
  return state && state->kind == collab::DocumentState::Kind::Snapshot;
}

// `quen-room host` on the broker's socket in `room`, with `args` after the socket and room, its
// log at debug level, and standard input read from `input` when given.
inline std::unique_ptr<Process> start_room_host(
    const Broker& broker, const TempDir& dir, const Uuid& room, std::vector<std::string> args,
    std::optional<std::filesystem::path> input = std::nullopt) {
  ProcessOptions options;
  options.args = {"host", "--socket", broker.socket_path().string(), "--workspace",
                  room.hyphenated()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {{"SPDLOG_LEVEL", "debug"}};
  options.stdin_file = std::move(input);
  return std::make_unique<Process>(binary_path("quen-room"), options, dir.path());
}

// The hosted document as saved, asked for by a peer of the room.
inline std::optional<std::vector<std::uint8_t>> fetch_document(Peer& peer) {
  if (!peer.send(collab::Message(collab::DocumentRequest{}))) return std::nullopt;
  auto answer = peer.wait_for<collab::RoomDelivery>(is_snapshot, 20s);
  if (!answer) return std::nullopt;
  return std::get<collab::DocumentState>(answer->body).bytes;
}

}  // namespace quen::e2e
