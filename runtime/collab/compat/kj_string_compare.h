// Included ahead of every source that sees the Cap'n Proto headers when compiling with clang.
// Under C++23 clang finds no `const char* == kj::StringPtr` for the comparisons those headers
// define inline (GCC accepts them through a rewritten candidate); these two supply it.
#pragma once

#include <kj/string.h>

namespace kj {
inline bool operator==(const char* a, const StringPtr& b) { return StringPtr(a) == b; }
inline bool operator!=(const char* a, const StringPtr& b) { return !(StringPtr(a) == b); }
}  // namespace kj
