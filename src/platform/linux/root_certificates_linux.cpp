#include "platform/platform.hpp"

namespace quarn::platform {

// libcurl over OpenSSL names its CA bundle itself (CURLINFO_CAINFO).
std::string system_root_certificates() { return {}; }

}  // namespace quarn::platform
