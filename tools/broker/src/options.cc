#include <charconv>

#include "broker.h"

namespace quen::broker {

Result<BrokerOptions> parse_options(const std::vector<std::string>& args) {
  BrokerOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> Result<std::string> {
      if (i + 1 >= args.size()) return fail("{} needs a value", arg);
      return args[++i];
    };
    if (arg == "--socket") {
      auto path = value();
      if (!path) return std::unexpected(path.error());
      options.socket_path = *path;
    } else if (arg == "--page-size") {
      auto text = value();
      if (!text) return std::unexpected(text.error());
      size_t size = 0;
      const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), size);
      if (error != std::errc() || end != text->data() + text->size() || size == 0) {
        return fail("--page-size needs a whole number above 0, not \"{}\"", *text);
      }
      options.page_size = size;
    } else if (arg == "--hello-deadline-ms") {
      auto text = value();
      if (!text) return std::unexpected(text.error());
      uint64_t ms = 0;
      const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), ms);
      if (error != std::errc() || end != text->data() + text->size() || ms == 0) {
        return fail("--hello-deadline-ms needs a whole number above 0, not \"{}\"", *text);
      }
      options.hello_deadline = std::chrono::milliseconds(ms);
    } else if (arg == "--refuse-catalogue") {
      auto text = value();
      if (!text) return std::unexpected(text.error());
      options.catalogue_refusal = *text;
    } else if (arg == "--launch") {
      if (i + 1 >= args.size() || args[i + 1] != "--" || i + 2 >= args.size()) {
        return fail("--launch needs -- and a command");
      }
      options.launch.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 2), args.end());
      break;
    } else {
      return fail("unknown argument \"{}\"", arg);
    }
  }
  if (options.socket_path.empty()) return fail("--socket is required");
  return options;
}

}  // namespace quen::broker
