#pragma once
// The decompressors behind the ZIP reader (internal to src/archive). Each turns the compressed
// bytes of one entry, pulled through a CompressedInput, into its data.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace quarn::zip::detail {

// Decoding failures are plain texts; the reader reports them as Io.
template <class T>
using Decoded = std::expected<T, std::string>;

// The compressed bytes of one entry, one chunk at a time. Codecs read from [next, end) and
// advance `next`; `refill` fetches the following chunk once the current one is used up.
class CompressedInput {
 public:
  // Gives the next chunk of data; an empty chunk means the data has ended.
  using Fetch = std::function<Decoded<std::span<const std::uint8_t>>()>;
  explicit CompressedInput(Fetch fetch) : fetch_(std::move(fetch)) {}

  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;

  std::size_t available() const { return static_cast<std::size_t>(end - next); }
  bool ended() const { return done_ && next == end; }
  // Fetches when the current chunk is used up; false once there is no more data.
  Decoded<bool> refill();

 private:
  Fetch fetch_;
  bool done_ = false;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Up to out.size() bytes (out is not empty); 0 once the compressed stream has ended. Data
  // that ends before the stream does is an error.
  virtual Decoded<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) = 0;
};

// The decoder for a ZIP compression method, or null when the method is not supported.
// `general_flags` are the entry's general purpose bits; `uncompressed_size` is as declared.
std::unique_ptr<Decoder> make_decoder(std::uint16_t method, std::uint16_t general_flags,
                                      std::uint64_t uncompressed_size);
bool is_supported_method(std::uint16_t method);

}  // namespace quarn::zip::detail
