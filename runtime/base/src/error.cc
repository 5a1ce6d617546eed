#include "quen/base/error.h"

namespace quen {

std::string Error::detailed() const {
  std::string out = chain_.front();
  for (size_t i = 1; i < chain_.size(); ++i) {
    out += "\nCaused by: ";
    out += chain_[i];
  }
  return out;
}

}  // namespace quen
