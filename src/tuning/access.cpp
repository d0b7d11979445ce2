#include "tuning/access.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace quarn {

bool check_tuning_password(std::string_view password, const std::optional<std::string>& code) {
  if (!code || code->empty()) return false;
  // Comparing digests of equal size keeps the time independent of where (and whether) the
  // texts differ, their lengths included.
  unsigned char given[SHA256_DIGEST_LENGTH];
  unsigned char expected[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), given);
  SHA256(reinterpret_cast<const unsigned char*>(code->data()), code->size(), expected);
  bool same_digest = CRYPTO_memcmp(given, expected, sizeof given) == 0;
  return same_digest && password.size() == code->size();
}

}  // namespace quarn
