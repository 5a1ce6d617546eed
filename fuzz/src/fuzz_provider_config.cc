// libFuzzer target: a provider configuration file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quen/model/provider_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = quen::model::ProviderConfig::parse(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (config) (void)config->active_profile();
  return 0;
}
