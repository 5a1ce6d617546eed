#include "quen/collab/route.h"

#include <fmt/format.h>

#include "quen/base/quoted.h"

namespace quen::collab {

std::string describe(const Route& route) {
  return fmt::format("app={} record={} room={}", quoted_text(route.app),
                     route.record ? quoted_text(*route.record) : std::string("none"),
                     route.room.hyphenated());
}

}  // namespace quen::collab
