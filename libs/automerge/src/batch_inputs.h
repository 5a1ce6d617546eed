// The inputs of one batch of chunks: byte views, or byte buffers read where they are, so that a
// list of hundreds of thousands of change chunks is not first copied into a list of views.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "chunk.h"

namespace automerge::detail {

class BatchInputs {
 public:
  BatchInputs(std::span<const std::string_view> views) : views_(views.data()), n_(views.size()) {}
  BatchInputs(std::span<const Bytes> buffers) : buffers_(buffers.data()), n_(buffers.size()) {}

  std::size_t size() const { return n_; }
  std::string_view operator[](std::size_t i) const {
    return buffers_ ? as_view(buffers_[i]) : views_[i];
  }

 private:
  const std::string_view* views_ = nullptr;
  const Bytes* buffers_ = nullptr;
  std::size_t n_ = 0;
};

}  // namespace automerge::detail
