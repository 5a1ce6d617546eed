#include "pattern.h"

#include <locale.h>
#include <regex.h>

#include <cctype>
#include <string>
#include <vector>

namespace quen::actions {
namespace {

constexpr size_t kMaxPatternBytes = 1024;
constexpr unsigned long kMaxRepeatBound = 1000;
// Bounded repetitions nest multiplicatively in the compiled automaton; keep the product small.
constexpr unsigned long kMaxRepeatProduct = 100000;

// Class escapes that ECMAScript has and POSIX brackets spell differently.
const char* bracket_class(char escape) {
  switch (escape) {
    case 'd':
      return "0-9";
    case 's':
      return "[:space:]";
    case 'w':
      return "[:alnum:]_";
    default:
      return nullptr;
  }
}

class Translator {
 public:
  explicit Translator(std::string_view pattern) : in_(pattern) {}

  Result<std::string> run() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '\\') {
        if (auto status = escape(); !status) return std::unexpected(status.error());
      } else if (c == '[') {
        if (auto status = bracket(); !status) return std::unexpected(status.error());
      } else if (c == '(') {
        if (in_.substr(pos_, 3) == "(?:") {
          out_ += '(';
          pos_ += 3;
        } else if (in_.substr(pos_, 2) == "(?") {
          return fail("lookaround and named groups are not supported");
        } else {
          out_ += '(';
          ++pos_;
        }
      } else if (c == '*' || c == '+' || c == '?') {
        out_ += c;
        ++pos_;
        skip_lazy();
      } else if (c == '{') {
        if (auto status = bound(); !status) return std::unexpected(status.error());
      } else {
        out_ += c;
        ++pos_;
      }
    }
    return out_;
  }

 private:
  // A lazy quantifier finds a match exactly when the greedy one does.
  void skip_lazy() {
    if (pos_ < in_.size() && in_[pos_] == '?') ++pos_;
  }

  Status escape() {
    if (pos_ + 1 >= in_.size()) return fail("the pattern ends with a lone backslash");
    char e = in_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case 'd':
        out_ += "[0-9]";
        return {};
      case 'D':
        out_ += "[^0-9]";
        return {};
      case 's':
        out_ += "[[:space:]]";
        return {};
      case 'S':
        out_ += "[^[:space:]]";
        return {};
      case 'w':
        out_ += "[[:alnum:]_]";
        return {};
      case 'W':
        out_ += "[^[:alnum:]_]";
        return {};
      case 'b':
      case 'B':
        out_ += '\\';
        out_ += e;
        return {};
      case 'n':
        out_ += '\n';
        return {};
      case 't':
        out_ += '\t';
        return {};
      case 'r':
        out_ += '\r';
        return {};
      default:
        break;
    }
    if (std::isdigit(static_cast<unsigned char>(e))) {
      return fail("back-references are not supported");
    }
    if (std::isalpha(static_cast<unsigned char>(e))) {
      return fail("the escape \\{} is not supported", e);
    }
    // An escaped punctuation character stands for itself.
    if (std::string_view(".[]()*+?{}|^$\\").find(e) != std::string_view::npos) {
      out_ += '\\';
    }
    out_ += e;
    return {};
  }

  // POSIX brackets have no escapes: ']' must come first, '-' last, '^' not first.
  Status bracket() {
    ++pos_;
    bool negated = false;
    if (pos_ < in_.size() && in_[pos_] == '^') {
      negated = true;
      ++pos_;
    }
    std::vector<std::string> items;
    bool close = false, dash = false, caret = false;
    bool first = true;
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == ']' && !first) {
        ++pos_;
        emit_bracket(negated, items, close, dash, caret);
        return {};
      }
      first = false;
      if (in_.substr(pos_, 2) == "[:") {
        size_t end = in_.find(":]", pos_ + 2);
        if (end == std::string_view::npos) return fail("an unterminated character class");
        items.emplace_back(in_.substr(pos_, end + 2 - pos_));
        pos_ = end + 2;
        continue;
      }
      char literal = c;
      if (c == '\\') {
        if (pos_ + 1 >= in_.size()) return fail("the pattern ends with a lone backslash");
        char e = in_[pos_ + 1];
        pos_ += 2;
        if (const char* cls = bracket_class(e)) {
          items.emplace_back(cls);
          continue;
        }
        if (e == 'D' || e == 'S' || e == 'W') {
          return fail("negated class escapes inside brackets are not supported");
        }
        literal = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      } else {
        ++pos_;
      }
      // A range "a-z" (the '-' is not last).
      if (pos_ + 1 < in_.size() && in_[pos_] == '-' && in_[pos_ + 1] != ']') {
        char high = in_[pos_ + 1];
        size_t width = 2;
        if (high == '\\') {
          if (pos_ + 2 >= in_.size()) return fail("the pattern ends with a lone backslash");
          high = in_[pos_ + 2];
          width = 3;
        }
        if (static_cast<unsigned char>(high) < static_cast<unsigned char>(literal)) {
          return fail("a character range is out of order");
        }
        pos_ += width;
        if (literal == ']' || literal == '-' || literal == '^' || high == ']' || high == '-') {
          return fail("ranges that start or end with ']', '-' or '^' are not supported");
        }
        items.push_back(std::string{literal, '-', high});
        continue;
      }
      if (literal == ']') {
        close = true;
      } else if (literal == '-') {
        dash = true;
      } else if (literal == '^') {
        caret = true;
      } else {
        items.emplace_back(1, literal);
      }
    }
    return fail("an unterminated bracket expression");
  }

  void emit_bracket(bool negated, const std::vector<std::string>& items, bool close, bool dash,
                    bool caret) {
    if (!negated && items.empty() && !close && !dash && caret) {
      out_ += "\\^";
      return;
    }
    out_ += '[';
    if (negated) out_ += '^';
    if (close) out_ += ']';
    for (const auto& item : items) out_ += item;
    if (caret) out_ += '^';
    if (dash) out_ += '-';
    if (!negated && items.empty() && !close && !dash && !caret) {
      // "[]" matches nothing in ECMAScript; POSIX has no empty set.
      out_.pop_back();
      out_ += "(a^)";
      return;
    }
    out_ += ']';
  }

  Status bound() {
    size_t end = in_.find('}', pos_);
    std::string_view inner =
        end == std::string_view::npos ? std::string_view() : in_.substr(pos_ + 1, end - pos_ - 1);
    bool numeric = !inner.empty();
    unsigned long largest = 0;
    unsigned long current = 0;
    size_t commas = 0;
    for (char c : inner) {
      if (c == ',') {
        ++commas;
        current = 0;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        current = current * 10 + static_cast<unsigned long>(c - '0');
        if (current > kMaxRepeatBound) return fail("a repetition bound is too large");
        largest = std::max(largest, current);
      } else {
        numeric = false;
      }
    }
    if (!numeric || commas > 1 || inner.front() == ',') {
      // Not a quantifier: ECMAScript reads a literal brace.
      out_ += "\\{";
      ++pos_;
      return {};
    }
    product_ *= std::max(largest, 1UL);
    if (product_ > kMaxRepeatProduct) return fail("the pattern repeats too much");
    out_ += in_.substr(pos_, end - pos_ + 1);
    pos_ = end + 1;
    skip_lazy();
    return {};
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::string out_;
  unsigned long product_ = 1;
};

// Switches this thread to a UTF-8 locale while a pattern is compiled and run, so that
// character classes and '.' work on characters rather than bytes.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() {
    utf8_ = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    if (utf8_ != nullptr) previous_ = uselocale(utf8_);
  }
  ~Utf8LocaleScope() {
    if (utf8_ != nullptr) {
      uselocale(previous_);
      freelocale(utf8_);
    }
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t utf8_ = nullptr;
  locale_t previous_ = nullptr;
};

}  // namespace

Result<bool> pattern_matches(std::string_view pattern, std::string_view text) {
  if (pattern.size() > kMaxPatternBytes) return fail("the pattern is too long");
  if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    return fail("NUL characters cannot be matched");
  }
  auto translated = Translator(pattern).run();
  if (!translated) return std::unexpected(translated.error());

  Utf8LocaleScope locale;
  regex_t compiled;
  int code = regcomp(&compiled, translated->c_str(), REG_EXTENDED | REG_NOSUB);
  if (code != 0) {
    char message[256];
    regerror(code, &compiled, message, sizeof message);
    return fail("{}", message);
  }
  std::string subject(text);
  int matched = regexec(&compiled, subject.c_str(), 0, nullptr, 0);
  regfree(&compiled);
  if (matched == 0) return true;
  if (matched == REG_NOMATCH) return false;
  return fail("the pattern could not be matched");
}

}  // namespace quen::actions
