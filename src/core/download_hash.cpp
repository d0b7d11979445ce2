#include "core/download_hash.hpp"

#include <cerrno>
#include <fstream>
#include <vector>

#include <openssl/evp.h>

#include "core/hex.hpp"

namespace quarn {

std::error_code stream_error() {
  // The C++ streams keep no error code of their own; the C library's is the best there is.
  return std::error_code(errno ? errno : EIO, std::generic_category());
}

namespace {

// Fetched once: EVP_sha1() would make every new computation look the implementation up again.
const EVP_MD* sha1_md() {
  static const EVP_MD* md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    return fetched ? fetched : EVP_sha1();
  }();
  return md;
}

const EVP_MD* sha512_md() {
  static const EVP_MD* md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    return fetched ? fetched : EVP_sha512();
  }();
  return md;
}

struct EvpDigest {
  EVP_MD_CTX* md = nullptr;
  explicit EvpDigest(const EVP_MD* type) : md(EVP_MD_CTX_new()) { EVP_DigestInit_ex(md, type, nullptr); }
  ~EvpDigest() { EVP_MD_CTX_free(md); }
  EvpDigest(const EvpDigest&) = delete;
  EvpDigest& operator=(const EvpDigest&) = delete;

  std::string hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md, digest, &len);
    return hex_lower(digest, len);
  }
};

}  // namespace

struct Sha1::Ctx : EvpDigest {
  Ctx() : EvpDigest(sha1_md()) {}
};

Sha1::Sha1() : ctx_(std::make_unique<Ctx>()) {}
Sha1::~Sha1() = default;
Sha1::Sha1(Sha1&&) noexcept = default;
Sha1& Sha1::operator=(Sha1&&) noexcept = default;

void Sha1::update(const void* data, std::size_t size) { EVP_DigestUpdate(ctx_->md, data, size); }

std::string Sha1::hex_digest() { return ctx_->hex_digest(); }

struct Sha512::Ctx : EvpDigest {
  Ctx() : EvpDigest(sha512_md()) {}
};

Sha512::Sha512() : ctx_(std::make_unique<Ctx>()) {}
Sha512::~Sha512() = default;
Sha512::Sha512(Sha512&&) noexcept = default;
Sha512& Sha512::operator=(Sha512&&) noexcept = default;

void Sha512::update(const void* data, std::size_t size) { EVP_DigestUpdate(ctx_->md, data, size); }
std::string Sha512::hex_digest() { return ctx_->hex_digest(); }

std::string sha1_hex(std::string_view bytes) {
  Sha1 h;
  h.update(bytes);
  return h.hex_digest();
}

namespace {

// Reads the file in pieces, never whole.
template <class Hash>
Result<std::string> hash_file_hex(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(AppError::io(stream_error()));
  Hash h;
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0) h.update(buf.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return fail(AppError::io(stream_error()));
  return h.hex_digest();
}

}  // namespace

Result<std::string> sha1_file_hex(const std::filesystem::path& path) { return hash_file_hex<Sha1>(path); }
Result<std::string> sha512_file_hex(const std::filesystem::path& path) { return hash_file_hex<Sha512>(path); }

}  // namespace quarn
