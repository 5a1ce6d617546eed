/*
 * Validates capture times and rewrites accepted ones in a single ISO 8601 form. valid_date checks
 * a YYYY-MM-DD date against month lengths and the Gregorian leap rule. canonical_capture_time
 * turns the EXIF colon date and a space separator into ISO form, splits off a Z or ±hh:mm zone,
 * checks the date, time, fraction and zone, and then rebuilds the string with every UTC zone
 * written as Z.
 */
#include "quen/photos/validation.h"

namespace quen::photos::rules {
namespace {

bool digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Callers check digits() first; this adds no check of its own.
int number(std::string_view two_or_four) {
  int out = 0;
  for (char c : two_or_four) out = out * 10 + (c - '0');
  return out;
}

// Two digits below `limit`.
bool field_below(std::string_view two, int limit) { return digits(two) && number(two) < limit; }

}  // namespace

bool valid_date(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  if (!digits(date.substr(0, 4)) || !digits(date.substr(5, 2)) || !digits(date.substr(8, 2))) {
    return false;
  }
  const int year = number(date.substr(0, 4));
  const int month = number(date.substr(5, 2));
  const int day = number(date.substr(8, 2));
  if (month < 1 || month > 12) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For example, 2000 and 2024 are leap years, while 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int length = month == 2 && leap ? 29 : kDays[month - 1];
  return day >= 1 && day <= length;
}

std::optional<std::string> canonical_capture_time(std::string_view text) {
  if (text.size() > 128) return std::nullopt;
  for (unsigned char c : text) {
    if (c >= 0x80 || c < 0x20 || c == 0x7f) return std::nullopt;  // ASCII without controls
  }
  std::string t(text);
  // The EXIF form puts colons between year, month and day.
  if (t.size() >= 8 && t[4] == ':' && t[7] == ':') {
    t[4] = '-';
    t[7] = '-';
  }
  if (t.size() >= 11 && t[10] == ' ') t[10] = 'T';
  // A date with no time must be exactly 10 characters.
  if (t.size() == 10) return valid_date(t) ? std::optional<std::string>(t) : std::nullopt;

  std::string_view body = t;
  std::string_view zone;
  if (!t.empty() && t.back() == 'Z') {
    zone = std::string_view(t).substr(t.size() - 1);
    body = body.substr(0, t.size() - 1);
  } else if (t.size() > 5) {
    std::string_view last = std::string_view(t).substr(t.size() - 6);
    if ((last[0] == '+' || last[0] == '-') && last[3] == ':') {
      zone = last;
      body = body.substr(0, t.size() - 6);
    }
  }
  if (body.size() < 16 || !valid_date(body.substr(0, 10)) || body[10] != 'T') return std::nullopt;

  std::string_view main = body;
  if (auto dot = body.find('.'); dot != std::string_view::npos) {
    std::string_view fraction = body.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 9 || !digits(fraction)) return std::nullopt;
    main = body.substr(0, dot);
  }
  if (main.size() != 16 && main.size() != 19) return std::nullopt;
  // A zone is allowed only with seconds, so "2024-05-06T07:08Z" is refused.
  if (main.size() == 16 && !zone.empty()) return std::nullopt;
  if (main[13] != ':' || !field_below(main.substr(11, 2), 24) ||
      !field_below(main.substr(14, 2), 60)) {
    return std::nullopt;
  }
  if (main.size() == 19 && (main[16] != ':' || !field_below(main.substr(17, 2), 60))) {
    return std::nullopt;
  }
  // For example, "2024:01:02 03:04:05+00:00" becomes "2024-01-02T03:04:05Z"; a zone like "+05:30"
  // is kept as written.
  const bool utc = zone == "Z" || zone == "+00:00" || zone == "-00:00";
  if (!zone.empty() && !utc &&
      (!field_below(zone.substr(1, 2), 24) || !field_below(zone.substr(4, 2), 60))) {
    return std::nullopt;
  }
  std::string canonical(body);
  if (utc) {
    canonical += 'Z';
  } else {
    canonical += zone;
  }
  return canonical;
}

}  // namespace quen::photos::rules
