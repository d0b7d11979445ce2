#pragma once
// The access check in front of the tuning page.

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// True exactly when `password` equals `code` byte for byte; without a code (or with an empty
// one) every password is refused. The comparison takes the same time wherever the texts differ.
bool check_tuning_password(std::string_view password, const std::optional<std::string>& code);

}  // namespace quarn
