#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace quen::wp {

// A command of the word processor's own window. Published and described, never applied here.
struct WordProcessorOperation {
  struct Open {
    std::optional<std::string> path;
    friend bool operator==(const Open&, const Open&) = default;
  };
  struct Save {
    std::optional<std::string> path;
    friend bool operator==(const Save&, const Save&) = default;
  };
  struct SaveAs {
    std::optional<std::string> path;
    friend bool operator==(const SaveAs&, const SaveAs&) = default;
  };
#define QUEN_WP_UNIT_COMMAND(Name)                              \
  struct Name {                                                 \
    friend bool operator==(const Name&, const Name&) = default; \
  }
  QUEN_WP_UNIT_COMMAND(Find);
  QUEN_WP_UNIT_COMMAND(ZoomIn);
  QUEN_WP_UNIT_COMMAND(ZoomOut);
  QUEN_WP_UNIT_COMMAND(ZoomReset);
  QUEN_WP_UNIT_COMMAND(ToggleSpellcheck);
  QUEN_WP_UNIT_COMMAND(ToggleMarkup);
  QUEN_WP_UNIT_COMMAND(ToggleStyles);
  QUEN_WP_UNIT_COMMAND(ToggleRuler);
  QUEN_WP_UNIT_COMMAND(ToggleOutline);
  QUEN_WP_UNIT_COMMAND(ToggleHistory);
#undef QUEN_WP_UNIT_COMMAND
  struct NavigateTo {
    std::string block;
    uint64_t start = 0;
    uint64_t end = 0;
    friend bool operator==(const NavigateTo&, const NavigateTo&) = default;
  };
  struct ShowRevision {
    uint64_t index = 0;
    friend bool operator==(const ShowRevision&, const ShowRevision&) = default;
  };

  using Variant = std::variant<Open, Save, SaveAs, Find, ZoomIn, ZoomOut, ZoomReset,
                               ToggleSpellcheck, ToggleMarkup, ToggleStyles, ToggleRuler,
                               ToggleOutline, ToggleHistory, NavigateTo, ShowRevision>;

  Variant value;

  WordProcessorOperation() = default;
  template <typename V>
  requires std::is_constructible_v<Variant, V&&> &&
      (!std::is_same_v<std::remove_cvref_t<V>, WordProcessorOperation>)WordProcessorOperation(V&& v)
      : value(std::forward<V>(v)) {}

  size_t index() const { return value.index(); }
  std::string_view variant_name() const;

  friend bool operator==(const WordProcessorOperation&, const WordProcessorOperation&) = default;
};

// The 15 variant names in table order.
extern const std::string_view kWordProcessorOperationNames[15];

}  // namespace quen::wp
