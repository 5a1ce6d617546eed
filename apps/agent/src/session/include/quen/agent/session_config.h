#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quen/base/clock.h"
#include "quen/base/uuid.h"
#include "quen/collab/permission_context.h"

namespace quen::agent {

// Everything start-up hands to the session.
struct SessionConfig {
  collab::PermissionContext permissions;
  std::string app;                                // the application's manifest package id
  std::string name;                               // the agent's name
  std::optional<std::filesystem::path> endpoint;  // typed broker socket for headless use
  std::optional<std::string> record;              // the record the app announced, if any
  Duration pace{};
  Duration model_timeout{};
  Duration await_document{};
  Duration settle{};
  Uuid room;
  bool once = false;
  bool use_model = true;
};

}  // namespace quen::agent
