/*
 * Turns the broker's argument list into BrokerOptions. Each flag takes the next argument as its
 * value, and numeric values must be whole numbers above zero.
 */
#include <charconv>

#include "broker.h"

namespace quen::broker {
namespace {

// A whole number above 0, as the option `name` needs it.
Result<uint64_t> positive_number(std::string_view name, const std::string& text) {
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars must consume the whole text, so "2x" fails. An unsigned parse rejects a leading
  // minus, so "-1" fails. Overflow reports an error.
  if (error != std::errc() || end != text.data() + text.size() || number == 0) {
    return fail("{} needs a whole number above 0, not \"{}\"", name, text);
  }
  return number;
}

// Converts the MiB limits into bytes.
constexpr uint64_t kMib = 1024 * 1024;

}  // namespace

Result<BrokerOptions> parse_options(const std::vector<std::string>& args) {
  BrokerOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the consumed argument, so the loop resumes after it; a missing value is an
    // error naming the flag.
    const auto value = [&]() -> Result<std::string> {
      if (i + 1 >= args.size()) return fail("{} needs a value", arg);
      return args[++i];
    };
    const auto number = [&]() -> Result<uint64_t> {
      auto text = value();
      if (!text) return std::unexpected(text.error());
      return positive_number(arg, *text);
    };
    if (arg == "--socket") {
      auto path = value();
      if (!path) return std::unexpected(path.error());
      options.socket_path = *path;
    } else if (arg == "--page-size") {
      auto size = number();
      if (!size) return std::unexpected(size.error());
      options.page_size = *size;
    } else if (arg == "--hello-deadline-ms") {
      auto ms = number();
      if (!ms) return std::unexpected(ms.error());
      options.hello_deadline = std::chrono::milliseconds(*ms);
    } else if (arg == "--awaiting-hello-limit") {
      auto limit = number();
      if (!limit) return std::unexpected(limit.error());
      options.awaiting_hello_limit = *limit;
    } else if (arg == "--unread-limit-mib" || arg == "--unfinished-limit-mib") {
      auto mib = number();
      if (!mib) return std::unexpected(mib.error());
      // Capping at 2^20 MiB keeps the product at most 2^40 bytes, well within 64 bits.
      if (*mib > (uint64_t{1} << 20)) return fail("{} is at most 1048576", arg);
      (arg == "--unread-limit-mib" ? options.unread_limit_overall
                                   : options.unfinished_limit_overall) = *mib * kMib;
    } else if (arg == "--refuse-catalogue") {
      auto text = value();
      if (!text) return std::unexpected(text.error());
      options.catalogue_refusal = *text;
    } else if (arg == "--launch") {
      // --launch must be followed by -- and at least one more word. Everything after -- is the
      // command, even words that look like broker flags, and parsing stops there.
      if (i + 1 >= args.size() || args[i + 1] != "--" || i + 2 >= args.size()) {
        return fail("--launch needs -- and a command");
      }
      options.launch.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 2), args.end());
      break;
    } else {
      return fail("unknown argument \"{}\"", arg);
    }
  }
  // Checked after the loop, so --socket may appear anywhere before --launch.
  if (options.socket_path.empty()) return fail("--socket is required");
  return options;
}

}  // namespace quen::broker
