#include "quen/i18n/i18n_manager.h"

#include <fmt/format.h>

#include <vector>

namespace quen::i18n {
namespace {

constexpr std::string_view kSeparator = " = ";

std::string_view language_of(std::string_view locale) { return locale.substr(0, locale.find('-')); }

}  // namespace

std::string Missing::message() const {
  return fmt::format("no \"{}\" text for \"{}\"", locale, key);
}

Status I18nManager::init(std::string default_locale) {
  if (default_locale_) return fail("the localisation manager is already initialised");
  if (default_locale.empty()) return fail("the default locale must be named");
  default_locale_ = std::move(default_locale);
  return {};
}

Result<std::size_t> I18nManager::add_resource(std::string_view locale, std::string_view text) {
  if (!default_locale_) return fail("the localisation manager is not initialised");
  if (locale.empty()) return fail("a resource needs a locale");
  std::map<std::string, std::string, std::less<>> entries;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    const std::size_t equals = line.find(kSeparator);
    if (equals == std::string_view::npos || equals == 0) {
      return fail("line {} of the {} resource is not \"key = value\"", number, locale);
    }
    std::string key(line.substr(0, equals));
    if (!entries.emplace(key, std::string(line.substr(equals + kSeparator.size()))).second) {
      return fail("line {} of the {} resource repeats the key \"{}\"", number, locale, key);
    }
  }
  auto& texts = texts_[std::string(locale)];
  for (auto& [key, value] : entries) texts.insert_or_assign(key, std::move(value));
  return entries.size();
}

const std::string* I18nManager::find(std::string_view locale, std::string_view key) const {
  auto texts = texts_.find(locale);
  if (texts == texts_.end()) return nullptr;
  auto text = texts->second.find(key);
  return text == texts->second.end() ? nullptr : &text->second;
}

std::expected<std::string, Missing> I18nManager::lookup(std::string_view locale,
                                                        std::string_view key) const {
  std::vector<std::string_view> chain = {locale, language_of(locale)};
  if (default_locale_) {
    chain.push_back(*default_locale_);
    chain.push_back(language_of(*default_locale_));
  }
  for (auto candidate : chain) {
    if (const std::string* text = find(candidate, key)) return *text;
  }
  return std::unexpected(Missing{std::string(locale), std::string(key)});
}

std::expected<std::string, Missing> I18nManager::lookup(std::string_view key) const {
  return lookup(default_locale_.value_or(std::string()), key);
}

}  // namespace quen::i18n
