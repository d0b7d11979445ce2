#pragma once
// A throw-away TLS identity for loopback https servers: a self-signed certificate for
// 127.0.0.1 and localhost, usable as its own trusted root (extra_ca_file).

#include <filesystem>

#include "support/fake_server.hpp"

namespace quarn::testing {

// Writes cert.pem and key.pem into `dir`.
TlsFiles make_self_signed_identity(const std::filesystem::path& dir);

}  // namespace quarn::testing
