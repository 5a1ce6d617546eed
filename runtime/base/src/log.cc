#include "quen/base/log.h"

#include <cstdlib>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "quen/base/ascii.h"

namespace quen::log {
namespace {

std::optional<Level> parse_level(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "trace") return Level::Trace;
  if (lower == "debug") return Level::Debug;
  if (lower == "info") return Level::Info;
  if (lower == "warn" || lower == "warning") return Level::Warn;
  if (lower == "error") return Level::Error;
  if (lower == "off") return Level::Off;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
    case Level::Off:
      return spdlog::level::off;
  }
  return spdlog::level::info;
}

// Upper-case, right-aligned level names ("DEBUG", " INFO", " WARN").
class UpperLevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    static constexpr std::string_view kNames[] = {"TRACE", "DEBUG", " INFO", " WARN",
                                                  "ERROR", "ERROR", "  OFF"};
    auto name = kNames[static_cast<int>(msg.level)];
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<UpperLevelFlag>();
  }
};

struct State {
  std::mutex mutex;
  Filter filter = Filter::parse("");
  std::shared_ptr<spdlog::sinks::stderr_sink_mt> sink;
};

State& state() {
  static State s;
  return s;
}

std::shared_ptr<spdlog::sinks::stderr_sink_mt> sink_locked(State& s) {
  if (!s.sink) {
    s.sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<UpperLevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %* %n: %v");
    s.sink->set_formatter(std::move(formatter));
  }
  return s.sink;
}

}  // namespace

Filter Filter::parse(std::string_view directives) {
  Filter filter;
  bool any_valid = false;
  while (!directives.empty()) {
    auto comma = directives.find(',');
    auto piece = trim(directives.substr(0, comma));
    directives =
        comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      if (auto level = parse_level(piece)) {
        filter.default_level_ = *level;
        any_valid = true;
      }
      continue;
    }
    auto target = trim(piece.substr(0, eq));
    auto level = parse_level(trim(piece.substr(eq + 1)));
    if (target.empty() || !level) continue;
    filter.targets_.emplace_back(std::string(target), *level);
    any_valid = true;
  }
  if (!any_valid) return Filter{};
  return filter;
}

Level Filter::level_for(std::string_view target) const {
  // The most specific directive wins: the longest target that equals this one or is a parent
  // of it at a "::" boundary.
  const std::pair<std::string, Level>* best = nullptr;
  for (const auto& entry : targets_) {
    const auto& name = entry.first;
    bool matches = target == name || (target.size() > name.size() + 1 && target.starts_with(name) &&
                                      target.substr(name.size(), 2) == "::");
    if (matches && (!best || name.size() >= best->first.size())) best = &entry;
  }
  return best ? best->second : default_level_;
}

void install() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  const char* env = std::getenv(kFilterVariable);
  s.filter = Filter::parse(env ? env : "");
  auto sink = sink_locked(s);
  // Records from libraries that log through the plain default logger land in the same output.
  auto fallback = std::make_shared<spdlog::logger>("", sink);
  fallback->set_level(to_spdlog(s.filter.level_for("")));
  spdlog::set_default_logger(fallback);
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& logger) {
    logger->set_level(to_spdlog(s.filter.level_for(logger->name())));
  });
}

Logger::Logger(std::string target) : target_(std::move(target)) {}

spdlog::logger& Logger::backend() const {
  if (!backend_) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    backend_ = spdlog::get(target_);
    if (!backend_) {
      backend_ = std::make_shared<spdlog::logger>(target_, sink_locked(s));
      backend_->set_level(to_spdlog(s.filter.level_for(target_)));
      backend_->flush_on(spdlog::level::trace);
      spdlog::register_logger(backend_);
    }
  }
  return *backend_;
}

bool Logger::enabled(Level level) const { return backend().should_log(to_spdlog(level)); }

void Logger::log(Level level, std::string_view message, Fields fields) const {
  auto& backend_logger = backend();
  auto spd_level = to_spdlog(level);
  if (!backend_logger.should_log(spd_level)) return;
  backend_logger.log(spd_level, "{}", render_event(message, fields));
}

std::string render_event(std::string_view message, Fields fields) {
  std::string out(message);
  for (const auto& field : fields) {
    out += ' ';
    out += field.name;
    out += '=';
    out += field.value;
  }
  return out;
}

}  // namespace quen::log
