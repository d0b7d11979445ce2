#include "tuning/special_instance.hpp"

#include "core/logging.hpp"
#include "tuning/hardcore.hpp"

namespace quarn {

Task<void> apply_special_instance(HttpClient& http, const std::filesystem::path& root,
                                  const std::optional<std::string>& download_server, const Instance& instance) {
  if (instance.name != kHardcoreInstanceName) co_return;
  auto result = co_await install_hardcore_pack(http, root, download_server, instance.id);
  if (!result) log()->warn("hardcore pack not brought up to date: {}", display_app_error(result.error()));
}

}  // namespace quarn
