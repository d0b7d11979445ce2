#pragma once
// Opening an address (web page, mail, telephone) with the system's default handler.

#include <string_view>

#include "core/error.hpp"

namespace quarn::platform {

// Starts the handler and returns; nothing waits for the program that it opens.
Status open_url(std::string_view url);

}  // namespace quarn::platform
