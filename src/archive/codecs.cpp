#include "archive/codecs.hpp"

#include <algorithm>
#include <limits>

#include <bzlib.h>
#include <fmt/format.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "archive/deflate64.hpp"

namespace quarn::zip::detail {

Decoded<bool> CompressedInput::refill() {
  if (next != end) return true;
  if (done_) return false;
  auto chunk = fetch_();
  if (!chunk) return std::unexpected(chunk.error());
  if (chunk->empty()) {
    done_ = true;
    return false;
  }
  next = chunk->data();
  end = chunk->data() + chunk->size();
  return true;
}

namespace {

// The libraries take sizes as 32-bit counts; larger spans are handed over in parts.
constexpr std::size_t kMaxStep = 1u << 30;

class Stored final : public Decoder {
 public:
  Decoded<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    std::size_t n = 0;
    while (n < out.size()) {
      auto more = in.refill();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      std::size_t take = std::min(out.size() - n, in.available());
      std::copy_n(in.next, take, out.data() + n);
      in.next += take;
      n += take;
    }
    return n;
  }
};

// The shared loop of the library codecs: `step` runs the library once over the current input
// chunk and output space and says how much it consumed and produced and whether the stream
// ended.
struct StepResult {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool ended = false;
};

template <class Step>
Decoded<std::size_t> run_codec(CompressedInput& in, std::span<std::uint8_t> out, bool& ended, Step&& step) {
  std::size_t n = 0;
  while (n < out.size() && !ended) {
    auto more = in.refill();
    if (!more) return std::unexpected(more.error());
    bool last = !*more;
    std::size_t avail = std::min(in.available(), kMaxStep);
    std::size_t space = std::min(out.size() - n, kMaxStep);
    auto r = step(in.next, avail, out.data() + n, space, last);
    if (!r) return std::unexpected(r.error());
    in.next += r->consumed;
    n += r->produced;
    if (r->ended)
      ended = true;
    else if (r->consumed == 0 && r->produced == 0 && last)
      return std::unexpected("compressed data ends early");
  }
  return n;
}

class Inflate final : public Decoder {
 public:
  Inflate() {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) ok_ = false;
  }
  ~Inflate() override {
    if (ok_) inflateEnd(&z_);
  }
  Decoded<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    if (!ok_) return std::unexpected("zlib could not start");
    return run_codec(in, out, ended_,
                     [&](const std::uint8_t* src, std::size_t avail, std::uint8_t* dst, std::size_t space,
                         bool) -> Decoded<StepResult> {
                       z_.next_in = const_cast<Bytef*>(src);
                       z_.avail_in = static_cast<uInt>(avail);
                       z_.next_out = dst;
                       z_.avail_out = static_cast<uInt>(space);
                       int rc = inflate(&z_, Z_NO_FLUSH);
                       StepResult r{avail - z_.avail_in, space - z_.avail_out, rc == Z_STREAM_END};
                       if (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) return r;
                       return std::unexpected(fmt::format("corrupt deflate data ({})", z_.msg ? z_.msg : "zlib error"));
                     });
  }

 private:
  z_stream z_{};
  bool ok_ = true;
  bool ended_ = false;
};

class Bunzip final : public Decoder {
 public:
  Bunzip() {
    if (BZ2_bzDecompressInit(&s_, 0, 0) != BZ_OK) ok_ = false;
  }
  ~Bunzip() override {
    if (ok_) BZ2_bzDecompressEnd(&s_);
  }
  Decoded<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    if (!ok_) return std::unexpected("bzip2 could not start");
    return run_codec(in, out, ended_,
                     [&](const std::uint8_t* src, std::size_t avail, std::uint8_t* dst, std::size_t space,
                         bool) -> Decoded<StepResult> {
                       s_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(src));
                       s_.avail_in = static_cast<unsigned>(avail);
                       s_.next_out = reinterpret_cast<char*>(dst);
                       s_.avail_out = static_cast<unsigned>(space);
                       int rc = BZ2_bzDecompress(&s_);
                       StepResult r{avail - s_.avail_in, space - s_.avail_out, rc == BZ_STREAM_END};
                       if (rc == BZ_OK || rc == BZ_STREAM_END) return r;
                       return std::unexpected(fmt::format("corrupt bzip2 data (code {})", rc));
                     });
  }

 private:
  bz_stream s_{};
  bool ok_ = true;
  bool ended_ = false;
};

// Entries are small next to the dictionaries a hostile header may ask for: a dictionary is never
// larger than the data it serves, and XZ decoding is bounded in memory.
constexpr std::uint64_t kXzMemoryLimit = 256ull << 20;

class Unlzma final : public Decoder {
 public:
  // The ZIP form of LZMA: a 2-byte version, a 2-byte size of the properties (5), the
  // properties, then the raw stream, with or without an end marker.
  Unlzma(std::uint64_t size, bool xz) : size_(size), xz_(xz) {}
  ~Unlzma() override {
    if (started_) lzma_end(&s_);
  }

  Decoded<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    if (!started_) {
      auto r = start(in);
      if (!r) return std::unexpected(r.error());
    }
    return run_codec(
        in, out, ended_,
        [&](const std::uint8_t* src, std::size_t avail, std::uint8_t* dst, std::size_t space,
            bool last) -> Decoded<StepResult> {
          s_.next_in = src;
          s_.avail_in = avail;
          s_.next_out = dst;
          s_.avail_out = space;
          lzma_ret rc = lzma_code(&s_, last ? LZMA_FINISH : LZMA_RUN);
          StepResult r{avail - s_.avail_in, space - s_.avail_out, rc == LZMA_STREAM_END};
          if (rc == LZMA_OK || rc == LZMA_STREAM_END || rc == LZMA_BUF_ERROR) return r;
          if (rc == LZMA_MEMLIMIT_ERROR) return std::unexpected("XZ data needs too much memory");
          return std::unexpected(fmt::format("corrupt {} data (code {})", xz_ ? "XZ" : "LZMA", static_cast<int>(rc)));
        });
  }

 private:
  Decoded<void> start(CompressedInput& in) {
    if (xz_) {
      if (lzma_stream_decoder(&s_, kXzMemoryLimit, 0) != LZMA_OK) return std::unexpected("XZ could not start");
      started_ = true;
      return {};
    }
    std::uint8_t header[9];
    for (auto& b : header) {
      auto more = in.refill();
      if (!more) return std::unexpected(more.error());
      if (!*more) return std::unexpected("LZMA header ends early");
      b = *in.next++;
    }
    if (header[2] != 5 || header[3] != 0) return std::unexpected("unexpected LZMA properties size");
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, header + 4, 5) != LZMA_OK)
      return std::unexpected("invalid LZMA properties");
    auto* opts = static_cast<lzma_options_lzma*>(filters[0].options);
    std::uint64_t enough = std::max<std::uint64_t>(size_, LZMA_DICT_SIZE_MIN);
    if (opts->dict_size > enough) opts->dict_size = static_cast<std::uint32_t>(enough);
    opts->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    opts->ext_size_low = static_cast<std::uint32_t>(size_);
    opts->ext_size_high = static_cast<std::uint32_t>(size_ >> 32);
    lzma_ret rc = lzma_raw_decoder(&s_, filters);
    free(filters[0].options);
    if (rc != LZMA_OK) return std::unexpected("LZMA could not start");
    started_ = true;
    return {};
  }

  lzma_stream s_ = LZMA_STREAM_INIT;
  std::uint64_t size_;
  bool xz_;
  bool started_ = false;
  bool ended_ = false;
};

class Unzstd final : public Decoder {
 public:
  Unzstd() : ds_(ZSTD_createDStream()) {}
  ~Unzstd() override { ZSTD_freeDStream(ds_); }
  Decoded<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    if (!ds_) return std::unexpected("zstd could not start");
    return run_codec(in, out, ended_,
                     [&](const std::uint8_t* src, std::size_t avail, std::uint8_t* dst, std::size_t space,
                         bool last) -> Decoded<StepResult> {
                       // A finished frame followed by no more data ends the stream; more data starts a frame.
                       if (avail == 0 && last && !frame_open_) return StepResult{0, 0, true};
                       ZSTD_inBuffer ib{src, avail, 0};
                       ZSTD_outBuffer ob{dst, space, 0};
                       std::size_t rc = ZSTD_decompressStream(ds_, &ob, &ib);
                       if (ZSTD_isError(rc))
                         return std::unexpected(fmt::format("corrupt Zstandard data ({})", ZSTD_getErrorName(rc)));
                       if (rc == 0)
                         frame_open_ = false;
                       else if (ib.pos > 0 || ob.pos > 0)
                         frame_open_ = true;
                       bool ended = rc == 0 && ib.pos == ib.size && last;
                       return StepResult{ib.pos, ob.pos, ended};
                     });
  }

 private:
  ZSTD_DStream* ds_;
  bool frame_open_ = false;
  bool ended_ = false;
};

}  // namespace

bool is_supported_method(std::uint16_t method) {
  switch (method) {
    case 0:
    case 8:
    case 9:
    case 12:
    case 14:
    case 93:
    case 95:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<Decoder> make_decoder(std::uint16_t method, std::uint16_t, std::uint64_t uncompressed_size) {
  switch (method) {
    case 0:
      return std::make_unique<Stored>();
    case 8:
      return std::make_unique<Inflate>();
    case 9:
      return make_inflater(true);
    case 12:
      return std::make_unique<Bunzip>();
    case 14:
      return std::make_unique<Unlzma>(uncompressed_size, false);
    case 93:
      return std::make_unique<Unzstd>();
    case 95:
      return std::make_unique<Unlzma>(uncompressed_size, true);
    default:
      return nullptr;
  }
}

}  // namespace quarn::zip::detail
