#pragma once
// SHA-1 as downloads and stored files are checked: 40 lower-case hexadecimal digits; SHA-512 for
// the files that give one (128 digits).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.hpp"

namespace quarn {

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(Sha1&&) noexcept;
  Sha1& operator=(Sha1&&) noexcept;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // Ends the computation; the object must not be updated afterwards.
  std::string hex_digest();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

// The same for SHA-512.
class Sha512 {
 public:
  Sha512();
  ~Sha512();
  Sha512(Sha512&&) noexcept;
  Sha512& operator=(Sha512&&) noexcept;

  void update(const void* data, std::size_t size);
  std::string hex_digest();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

std::string sha1_hex(std::string_view bytes);

// The error of a failed file stream operation (errno, or EIO when the library left none).
std::error_code stream_error();

// Blocking; reads the file in pieces, never whole.
Result<std::string> sha1_file_hex(const std::filesystem::path& path);
// SHA-512 of a file as 128 lower-case hexadecimal digits; blocking.
Result<std::string> sha512_file_hex(const std::filesystem::path& path);

}  // namespace quarn
