#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "quen/base/error.h"

// Localised texts by key, per locale. A resource is text of "key = value" lines; a lookup falls
// back from "en-US" to "en" and then to the default locale, and says what is missing instead of
// failing hard.
namespace quen::i18n {

// A text no resource provides.
struct Missing {
  std::string locale;
  std::string key;
  // "no \"{locale}\" text for \"{key}\""
  std::string message() const;
  friend bool operator==(const Missing&, const Missing&) = default;
};

class I18nManager {
 public:
  // Once per manager: the locale of last resort. A second call is refused.
  Status init(std::string default_locale);
  bool initialised() const { return default_locale_.has_value(); }

  // Adds the entries of a resource to a locale (a key given again replaces the earlier text);
  // the number of entries. Blank lines and lines starting with "#" are skipped. A malformed
  // resource adds nothing and the error names the first wrong line.
  Result<std::size_t> add_resource(std::string_view locale, std::string_view text);

  // The text of `key` for `locale`, else for its language, else for the default locale.
  std::expected<std::string, Missing> lookup(std::string_view locale, std::string_view key) const;
  // The same for the default locale.
  std::expected<std::string, Missing> lookup(std::string_view key) const;

 private:
  const std::string* find(std::string_view locale, std::string_view key) const;

  std::optional<std::string> default_locale_;
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> texts_;
};

}  // namespace quen::i18n
