#pragma once

namespace quen {

// A visitor made of lambdas, one per alternative: std::visit(Overloaded{[](A&) {}, ...}, v).
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace quen
