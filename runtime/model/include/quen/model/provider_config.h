#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/base/error.h"
#include "quen/model/provider_profile.h"

namespace quen::model {

// Environment variable naming the provider configuration file explicitly.
inline constexpr const char* kProviderConfigVariable = "QUEN_PROVIDER_CONFIG";

// The model providers this user has configured, read from a JSON file (format in README.md).
class ProviderConfig {
 public:
  // Loads the configuration from its usual place. A missing file means no model; a file that
  // cannot be read or is malformed is logged as a warning and also means no model.
  static std::optional<ProviderConfig> load();

  // Where `load` looks: $QUEN_PROVIDER_CONFIG, else $XDG_CONFIG_HOME/quen/providers.json,
  // else ~/.config/quen/providers.json. None when no variable gives a place.
  static std::optional<std::filesystem::path> default_path();

  // Reads one file; nullopt (no error) when it does not exist.
  static Result<std::optional<ProviderConfig>> load_file(const std::filesystem::path& path);

  // Parses the file's text.
  static Result<ProviderConfig> parse(std::string_view text);

  // The profile named by "active", or the first profile when the file names none. None when
  // there are no profiles or the named one does not exist.
  const ProviderProfile* active_profile() const;

  const std::vector<ProviderProfile>& profiles() const { return profiles_; }
  const std::optional<std::string>& active_id() const { return active_id_; }

 private:
  std::vector<ProviderProfile> profiles_;
  std::optional<std::string> active_id_;
};

}  // namespace quen::model
