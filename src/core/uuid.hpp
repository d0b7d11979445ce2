#pragma once
#include <string>

namespace quarn {
// A random version-4 UUID in its 36-character lower-case form.
std::string new_uuid_v4();
// Random bytes from the operating system's source, hex-encoded (state tokens, temp names).
std::string random_hex(std::size_t bytes);
}  // namespace quarn
