#pragma once

#include <string>
#include <string_view>

#include "quen/i18n/i18n_manager.h"

// The Photos application's texts for the locale "en-US", registered with a localisation manager.
namespace quen::photos {

inline constexpr std::string_view kCatalogueLocale = "en-US";

// The "key = value" resource of the Photos vocabulary, 48 entries.
std::string_view en_us_resource();

// A manager initialised for "en-US" that holds the resource above. Built once; read-only after.
const i18n::I18nManager& photos_texts();

// The "en-US" text of `key`; the key itself when no text exists (which the test of the resource
// rules out for every key the catalogue uses).
std::string photos_text(std::string_view key);

}  // namespace quen::photos
