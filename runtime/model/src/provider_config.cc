#include "quen/model/provider_config.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "endpoint_url.h"
#include "quen/base/ascii.h"
#include "quen/base/json.h"
#include "quen/base/log.h"
#include "quen/base/quoted.h"

namespace quen::model {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("quen_model::provider");
  return instance;
}

// Member names that would put a secret into the file itself. Such a file is refused whole, so a
// key that was pasted in by mistake is never sent anywhere.
bool names_a_secret(std::string_view member) {
  static constexpr std::array<std::string_view, 9> kSecretNames = {
      "api_key",      "apikey", "api-key",  "key",   "token",
      "access_token", "secret", "password", "bearer"};
  auto lower = ascii_lower(member);
  for (auto name : kSecretNames) {
    if (lower == name) return true;
  }
  return false;
}

// Header names that carry credentials; their values may not be written in the file.
bool header_carries_secret(std::string_view name) {
  auto lower = ascii_lower(name);
  for (std::string_view part : {"auth", "key", "token", "secret", "cookie", "password"}) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

bool valid_header_value(std::string_view value) {
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

Status refuse_secrets(const Json& object, const std::string& where) {
  for (const auto& [member, value] : object.items()) {
    if (names_a_secret(member)) {
      return fail(
          "{} holds a credential in the clear (`{}`); name an environment variable or a key "
          "file under `credential` instead",
          where, member);
    }
  }
  return {};
}

Result<std::optional<std::string>> optional_string(const Json& object, const char* key,
                                                   const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return fail("{}.{} must be a string", where, key);
  return it->get<std::string>();
}

Result<bool> optional_bool(const Json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return false;
  if (!it->is_boolean()) return fail("{}.{} must be true or false", where, key);
  return it->get<bool>();
}

Result<ModelDescriptor> parse_model(const Json& value, const std::string& where) {
  ModelDescriptor model;
  if (value.is_string()) {
    model.id = value.get<std::string>();
    return model;
  }
  if (!value.is_object()) return fail("{} must be an object or a model id", where);
  if (auto refused = refuse_secrets(value, where); !refused)
    return std::unexpected(refused.error());
  auto id = optional_string(value, "id", where);
  if (!id) return std::unexpected(id.error());
  if (!*id || (*id)->empty()) return fail("{}.id must be a non-empty string", where);
  model.id = **id;
  auto digest = optional_string(value, "digest", where);
  if (!digest) return std::unexpected(digest.error());
  model.digest = *digest;
  auto verified = optional_bool(value, "verified", where);
  if (!verified) return std::unexpected(verified.error());
  model.verified = *verified;
  return model;
}

Result<CredentialSource> parse_credential(const Json& object, const std::string& where) {
  auto it = object.find("credential");
  if (it == object.end() || it->is_null()) return CredentialSource{};
  auto here = where + ".credential";
  if (!it->is_object()) return fail("{} must be an object with `env` or `file`", here);
  if (auto refused = refuse_secrets(*it, here); !refused) return std::unexpected(refused.error());
  auto env = optional_string(*it, "env", here);
  if (!env) return std::unexpected(env.error());
  auto file = optional_string(*it, "file", here);
  if (!file) return std::unexpected(file.error());
  if (*env && *file) return fail("{} must name either `env` or `file`, not both", here);
  if (*env) {
    if ((*env)->empty()) return fail("{}.env must name an environment variable", here);
    return CredentialSource{CredentialSource::Kind::Environment, **env};
  }
  if (*file) {
    if ((*file)->empty()) return fail("{}.file must name a file", here);
    return CredentialSource{CredentialSource::Kind::File, **file};
  }
  return fail("{} must be an object with `env` or `file`", here);
}

Result<ProviderProfile> parse_profile(const Json& value, const std::string& where) {
  if (!value.is_object()) return fail("{} must be an object", where);
  if (auto refused = refuse_secrets(value, where); !refused)
    return std::unexpected(refused.error());
  ProviderProfile profile;

  auto id = optional_string(value, "id", where);
  if (!id) return std::unexpected(id.error());
  if (!*id || (*id)->empty()) return fail("{}.id must be a non-empty string", where);
  profile.id = **id;

  auto label = optional_string(value, "label", where);
  if (!label) return std::unexpected(label.error());
  profile.label = label->value_or("");

  auto endpoint = optional_string(value, "endpoint", where);
  if (!endpoint) return std::unexpected(endpoint.error());
  if (!*endpoint || (*endpoint)->empty()) return fail("{}.endpoint must be a URL", where);
  profile.endpoint = **endpoint;
  auto url = parse_endpoint_url(profile.endpoint);
  if (!url) return fail("{}.endpoint is not a URL", where);
  if (url->has_user || url->has_password) {
    return fail(
        "{}.endpoint carries a user name or password; name an environment variable or a key "
        "file under `credential` instead",
        where);
  }
  if (url->scheme != "http" && url->scheme != "https") {
    return fail("{}.endpoint must be an http or https URL", where);
  }
  // A query string is where some services take their key; a base URL never needs one.
  if (url->has_query || url->has_fragment) {
    return fail("{}.endpoint must be a base URL without a query or fragment", where);
  }

  auto dialect = optional_string(value, "dialect", where);
  if (!dialect) return std::unexpected(dialect.error());
  if (!*dialect || **dialect == "messages") {
    profile.dialect = WireDialect::Messages;
  } else if (**dialect == "chat-completions") {
    profile.dialect = WireDialect::ChatCompletions;
  } else {
    return fail("{}.dialect must be \"messages\" or \"chat-completions\", not {}", where,
                quoted_text(**dialect));
  }

  auto discovery = optional_bool(value, "tool_discovery", where);
  if (!discovery) return std::unexpected(discovery.error());
  profile.discovery_negotiated = *discovery;

  auto selected = optional_string(value, "model", where);
  if (!selected) return std::unexpected(selected.error());
  profile.selected_model = *selected;

  if (auto models = value.find("models"); models != value.end() && !models->is_null()) {
    if (!models->is_array()) return fail("{}.models must be an array", where);
    for (size_t i = 0; i < models->size(); ++i) {
      auto model = parse_model((*models)[i], fmt::format("{}.models[{}]", where, i));
      if (!model) return std::unexpected(model.error());
      profile.models.push_back(std::move(*model));
    }
  }

  auto local = optional_bool(value, "local_analysis", where);
  if (!local) return std::unexpected(local.error());
  profile.local_analysis = *local;
  auto mode = optional_string(value, "analysis_mode", where);
  if (!mode) return std::unexpected(mode.error());
  profile.analysis_mode = mode->value_or("");

  auto credential = parse_credential(value, where);
  if (!credential) return std::unexpected(credential.error());
  profile.credential = std::move(*credential);

  auto key_header = optional_string(value, "key_header", where);
  if (!key_header) return std::unexpected(key_header.error());
  if (*key_header) {
    if (!valid_header_name(**key_header)) return fail("{}.key_header is not a header name", where);
    profile.key_header = ascii_lower(**key_header);
  }

  auto token_limit = optional_string(value, "token_limit_field", where);
  if (!token_limit) return std::unexpected(token_limit.error());
  if (*token_limit) {
    if (**token_limit == "max_completion_tokens") {
      // The messages dialect knows only `max_tokens`; its services refuse anything else.
      if (profile.dialect != WireDialect::ChatCompletions) {
        return fail(
            "{}.token_limit_field \"max_completion_tokens\" needs the chat-completions "
            "dialect",
            where);
      }
      profile.token_limit_field = TokenLimitField::MaxCompletionTokens;
    } else if (**token_limit != "max_tokens") {
      return fail(
          "{}.token_limit_field must be \"max_tokens\" or \"max_completion_tokens\", "
          "not {}",
          where, quoted_text(**token_limit));
    }
  }

  if (auto require = value.find("require_tool_call");
      require != value.end() && !require->is_null()) {
    if (!require->is_boolean()) return fail("{}.require_tool_call must be true or false", where);
    profile.require_tool_call = require->get<bool>();
  }

  if (auto headers = value.find("headers"); headers != value.end() && !headers->is_null()) {
    if (!headers->is_object()) return fail("{}.headers must be an object", where);
    for (const auto& [name, header_value] : headers->items()) {
      if (!valid_header_name(name)) {
        return fail("{}.headers has a name that is not a header name: {}", where,
                    quoted_text(name));
      }
      if (header_carries_secret(name) || ascii_lower(name) == profile.effective_key_header()) {
        return fail(
            "{}.headers.{} would carry a credential in the clear; name an environment variable "
            "or a key file under `credential` instead",
            where, name);
      }
      if (!header_value.is_string() || !valid_header_value(header_value.get<std::string>())) {
        return fail("{}.headers.{} must be a single-line string", where, name);
      }
      profile.headers.emplace_back(name, header_value.get<std::string>());
    }
  }
  return profile;
}

// The configuration is read again for every catalogue build; a problem with it is worth one
// warning, not one per build. Repeats of the last warning go to the debug level.
void warn_once(std::string_view message, const std::string& path, std::string_view detail_name,
               const std::string& detail) {
  static std::mutex mutex;
  static std::string last_said;
  std::lock_guard lock(mutex);
  std::string key = fmt::format("{}\n{}\n{}", message, path, detail);
  auto level = key == last_said ? log::Level::Debug : log::Level::Warn;
  last_said = std::move(key);
  logger().log(level, message, {{"path", path}, {detail_name, detail}});
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

Result<ProviderConfig> ProviderConfig::parse(std::string_view text) {
  auto json = parse_json_strict(text);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return fail("the provider configuration must be a JSON object");
  if (auto refused = refuse_secrets(*json, "the provider configuration"); !refused) {
    return std::unexpected(refused.error());
  }
  ProviderConfig config;
  auto active = optional_string(*json, "active", "configuration");
  if (!active) return std::unexpected(active.error());
  config.active_id_ = *active;
  auto profiles = json->find("profiles");
  if (profiles == json->end() || profiles->is_null()) return config;
  if (!profiles->is_array()) return fail("profiles must be an array");
  for (size_t i = 0; i < profiles->size(); ++i) {
    auto profile = parse_profile((*profiles)[i], fmt::format("profiles[{}]", i));
    if (!profile) return std::unexpected(profile.error());
    for (const auto& earlier : config.profiles_) {
      if (earlier.id == profile->id) {
        return fail("profiles[{}] repeats the id {}", i, quoted_text(profile->id));
      }
    }
    config.profiles_.push_back(std::move(*profile));
  }
  return config;
}

const ProviderProfile* ProviderConfig::active_profile() const {
  if (!active_id_) return profiles_.empty() ? nullptr : &profiles_.front();
  for (const auto& profile : profiles_) {
    if (profile.id == *active_id_) return &profile;
  }
  return nullptr;
}

std::optional<std::filesystem::path> ProviderConfig::default_path() {
  if (auto explicit_path = environment(kProviderConfigVariable)) return *explicit_path;
  if (auto config_home = environment("XDG_CONFIG_HOME")) {
    std::filesystem::path base(*config_home);
    // Relative values are invalid by the base-directory convention and are ignored.
    if (base.is_absolute()) return base / "quen" / "providers.json";
  }
  if (auto home = environment("HOME")) {
    return std::filesystem::path(*home) / ".config" / "quen" / "providers.json";
  }
  return std::nullopt;
}

Result<std::optional<ProviderConfig>> ProviderConfig::load_file(const std::filesystem::path& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  if (error) return fail("cannot read {}: {}", path.string(), error.message());
  if (status.type() != std::filesystem::file_type::regular) {
    return fail("{} is not a regular file", path.string());
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open {}", path.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("cannot read {}", path.string());
  auto config = parse(text.str());
  if (!config) return std::unexpected(std::move(config.error()).context(path.string()));
  return std::optional<ProviderConfig>(std::move(*config));
}

std::optional<ProviderConfig> ProviderConfig::load() {
  auto path = default_path();
  if (!path) return std::nullopt;
  auto loaded = load_file(*path);
  if (!loaded) {
    warn_once("ignoring the provider configuration", path->string(), "error",
              loaded.error().detailed());
    return std::nullopt;
  }
  if (!*loaded) {
    logger().debug("no provider configuration", {{"path", path->string()}});
    return std::nullopt;
  }
  if ((*loaded)->active_id() && (*loaded)->active_profile() == nullptr) {
    warn_once("the active provider profile is not configured", path->string(), "active",
              *(*loaded)->active_id());
  }
  return std::move(*loaded);
}

}  // namespace quen::model
