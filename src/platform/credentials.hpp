#pragma once
// The operating system's credential store: small secrets (sign-in tokens) kept under a service
// name and an entry name. There is deliberately no plain-file fallback: when no store can be
// reached the call fails with Keyring and the caller's operation fails with it.
//
// Linux: the Secret Service (gnome-keyring, KWallet) through libsecret, in the default
// collection, one item per entry with the attributes "service" and "account":
//     secret-tool lookup service <service> account <name>
// Windows: Credential Manager generic credentials named "<service>:<name>"; a secret longer
// than one credential blob holds is split over "<service>:<name>#1", "#2", ...
//
// Every call blocks (D-Bus or system calls): run it on the blocking pool.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quarn::platform {

// The secret of an entry, or none when the entry does not exist.
Result<std::optional<std::string>> read_credential(std::string_view service, std::string_view name);

// Creates the entry or replaces its secret.
Status write_credential(std::string_view service, std::string_view name, std::string_view secret);

// Removes the entry; an entry that does not exist is no error.
Status delete_credential(std::string_view service, std::string_view name);

}  // namespace quarn::platform
