#include "tuning/special_instance.hpp"

namespace quarn {

Task<void> apply_special_instance(HttpClient& http, const std::filesystem::path& root, const Instance& instance) {
  // The hardcore pack comes with the rest of the tuning; until then the hardcore instance
  // launches like any other.
  (void)http;
  (void)root;
  (void)instance;
  co_return;
}

}  // namespace quarn
