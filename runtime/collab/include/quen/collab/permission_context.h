#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quen::collab {

// Who a participant is: one capability names it.
struct Capability {
  std::string participant;
};

// A relation of a participant to an application, e.g. ("Claude", "so.quen.word-processor",
// "invited").
struct Grant {
  std::string participant;
  std::string application;
  std::string relation;
};

// What a participant asks to do: open an application, or perform an action on an application
// namespace at a permission level (0 none/read, 1 comment, 2 write, 3 invite, 4 admin).
struct PermissionRequest {
  struct OpenApplication {
    std::string application;
  };
  struct PerformAction {
    std::string namespace_name;
    std::string action_name;
    uint8_t level = 0;
  };
  std::variant<OpenApplication, PerformAction> target;
};

// The permissions a participant holds in its room. An "invited" participant may read, comment
// and write (levels 0 to 2) in every application of its room, and may open applications; it is
// refused invite and admin levels (3 and 4). Other relations grant nothing.
class PermissionContext {
 public:
  static PermissionContext from_capabilities(std::vector<Capability> capabilities,
                                             std::vector<Grant> grants);

  bool check(const PermissionRequest& request) const;

  static constexpr uint8_t kInvitedMaxLevel = 2;

 private:
  std::optional<uint8_t> max_level_;
  std::vector<Capability> capabilities_;
  std::vector<Grant> grants_;
};

}  // namespace quen::collab
