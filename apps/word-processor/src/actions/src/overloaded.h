#pragma once

#include <optional>
#include <type_traits>
#include <vector>

#include "quen/base/overloaded.h"

namespace quen::wp {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

}  // namespace quen::wp
