#include "quen/e2e/process.h"

namespace quen::e2e {

std::filesystem::path binary_path(const std::string& program) {
  const std::filesystem::path build(QUEN_BINARY_DIR);
  if (program == "quen-broker") return build / "tools/broker/quen-broker";
  if (program == "quen-agent") return build / "apps/agent/quen-agent";
  if (program == "quen-room") return build / "tools/room/quen-room";
  return build / program;
}

}  // namespace quen::e2e
