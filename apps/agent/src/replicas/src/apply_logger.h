#pragma once

#include "quen/base/log.h"

namespace quen::agent::replicas {

// What the replicas take in and apply is logged under one name.
inline const log::Logger& logger() {
  static const log::Logger instance("quen_agent::apply");
  return instance;
}

}  // namespace quen::agent::replicas
