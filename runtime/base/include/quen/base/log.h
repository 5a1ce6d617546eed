#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace spdlog {
class logger;
}

namespace quen::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

// One `name=value` pair appended to a log line, in the order the call site gives.
struct Field {
  template <typename T>
  Field(std::string_view field_name, const T& field_value)
      : name(field_name), value(fmt::format("{}", field_value)) {}
  std::string_view name;
  std::string value;
};

using Fields = std::initializer_list<Field>;

// The level filter: a default level plus per-target levels. A target directive applies to the
// target itself and every target below it ("quen_agent" covers "quen_agent::session").
class Filter {
 public:
  // Parses the comma-separated `target=level` / `level` syntax. Unknown pieces are ignored; when
  // nothing valid remains the filter is "info" for every target.
  static Filter parse(std::string_view directives);
  Level level_for(std::string_view target) const;

 private:
  Level default_level_ = Level::Info;
  std::vector<std::pair<std::string, Level>> targets_;
};

// Name of the environment variable that carries the filter.
inline constexpr const char* kFilterVariable = "SPDLOG_LEVEL";

// Installs the process-wide logging: standard error, one line per event, filter from the
// environment. Safe to call more than once; the last call's filter wins.
void install();

// A logger for one target, e.g. Logger log("quen_agent::session");
//   log.info("joined the room; waiting for the document", {{"transport", t}, {"app", app}});
class Logger {
 public:
  explicit Logger(std::string target);

  bool enabled(Level level) const;
  void log(Level level, std::string_view message, Fields fields = {}) const;
  void trace(std::string_view message, Fields fields = {}) const {
    log(Level::Trace, message, fields);
  }
  void debug(std::string_view message, Fields fields = {}) const {
    log(Level::Debug, message, fields);
  }
  void info(std::string_view message, Fields fields = {}) const {
    log(Level::Info, message, fields);
  }
  void warn(std::string_view message, Fields fields = {}) const {
    log(Level::Warn, message, fields);
  }
  void error(std::string_view message, Fields fields = {}) const {
    log(Level::Error, message, fields);
  }

  const std::string& target() const { return target_; }

 private:
  spdlog::logger& backend() const;
  std::string target_;
  mutable std::shared_ptr<spdlog::logger> backend_;
};

// Renders "message a=1 b=two" — the body of a line after the target.
std::string render_event(std::string_view message, Fields fields);

}  // namespace quen::log
