#pragma once
// A tiny ZIP writer for tests and fuzz targets: it writes what the common tools do not (Zstandard
// and XZ entries) and what no honest tool writes (wrong CRCs, sizes, names, truncated
// directories). Header-only, so that fuzz targets can use it without the test libraries.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace quarn::test {

struct ZipWriterEntry {
  std::string name;
  std::string data;
  std::uint16_t method = 0;  // 0 stored, 8 deflate, 93 Zstandard, 95 XZ; others need `compressed`
  std::uint16_t flags = 0;
  std::optional<std::string> compressed;       // the data as stored, when given
  std::optional<std::uint32_t> crc;            // in place of the data's CRC-32
  std::optional<std::uint64_t> declared_size;  // in place of data.size()
  bool zip64 = false;                          // sizes and offset in a ZIP64 extra field
};

class ZipWriter {
 public:
  ZipWriter& add(ZipWriterEntry e) {
    entries_.push_back(std::move(e));
    return *this;
  }
  ZipWriter& add(std::string name, std::string data, std::uint16_t method = 0) {
    return add(ZipWriterEntry{.name = std::move(name), .data = std::move(data), .method = method});
  }

  static std::string compress(std::uint16_t method, const std::string& data) {
    if (method == 0) return data;
    if (method == 8) {
      z_stream z{};
      deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      std::string out(deflateBound(&z, data.size()), '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z.avail_in = static_cast<uInt>(data.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      out.resize(z.total_out);
      deflateEnd(&z);
      return out;
    }
    if (method == 93) {
      std::string out(ZSTD_compressBound(data.size()), '\0');
      out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
      return out;
    }
    if (method == 95) {
      std::string out(lzma_stream_buffer_bound(data.size()), '\0');
      std::size_t pos = 0;
      lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                              data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size());
      out.resize(pos);
      return out;
    }
    throw std::invalid_argument("ZipWriter: give the compressed bytes for this method");
  }

  // The archive; `zip64_end` adds the ZIP64 end record and its locator.
  std::string finish(bool zip64_end = false) const {
    std::string out, dir;
    for (const auto& e : entries_) {
      std::string packed = e.compressed ? *e.compressed : compress(e.method, e.data);
      std::uint32_t crc =
          e.crc ? *e.crc
                : static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size()));
      std::uint64_t size = e.declared_size ? *e.declared_size : e.data.size();
      std::uint64_t offset = out.size();
      std::string extra;
      if (e.zip64) {
        put16(extra, 0x0001);
        put16(extra, 24);
        put64(extra, size);
        put64(extra, packed.size());
        put64(extra, offset);
      }
      auto small = [&](std::uint64_t v) { return e.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(v); };
      put32(out, 0x04034b50);
      put16(out, e.zip64 ? 45 : 20);
      put16(out, e.flags);
      put16(out, e.method);
      put32(out, 0);  // time and date
      put32(out, crc);
      put32(out, small(packed.size()));
      put32(out, small(size));
      put16(out, static_cast<std::uint16_t>(e.name.size()));
      put16(out, static_cast<std::uint16_t>(extra.size()));
      out += e.name;
      out += extra;
      out += packed;

      put32(dir, 0x02014b50);
      put16(dir, 0x031e);
      put16(dir, e.zip64 ? 45 : 20);
      put16(dir, e.flags);
      put16(dir, e.method);
      put32(dir, 0);
      put32(dir, crc);
      put32(dir, small(packed.size()));
      put32(dir, small(size));
      put16(dir, static_cast<std::uint16_t>(e.name.size()));
      put16(dir, static_cast<std::uint16_t>(extra.size()));
      put16(dir, 0);  // comment
      put16(dir, 0);  // disk
      put16(dir, 0);  // internal attributes
      put32(dir, 0);  // external attributes
      put32(dir, small(offset));
      dir += e.name;
      dir += extra;
    }
    std::uint64_t dir_at = out.size();
    out += dir;
    if (zip64_end) {
      std::uint64_t rec_at = out.size();
      put32(out, 0x06064b50);
      put64(out, 44);
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, entries_.size());
      put64(out, entries_.size());
      put64(out, dir.size());
      put64(out, dir_at);
      put32(out, 0x07064b50);
      put32(out, 0);
      put64(out, rec_at);
      put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64_end ? 0xffff : static_cast<std::uint16_t>(entries_.size()));
    put16(out, zip64_end ? 0xffff : static_cast<std::uint16_t>(entries_.size()));
    put32(out, zip64_end ? 0xffffffffu : static_cast<std::uint32_t>(dir.size()));
    put32(out, zip64_end ? 0xffffffffu : static_cast<std::uint32_t>(dir_at));
    put16(out, 0);
    return out;
  }

 private:
  static void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
  }
  static void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, static_cast<std::uint16_t>(v >> 16));
  }
  static void put64(std::string& s, std::uint64_t v) {
    put32(s, static_cast<std::uint32_t>(v));
    put32(s, static_cast<std::uint32_t>(v >> 32));
  }

  std::vector<ZipWriterEntry> entries_;
};

}  // namespace quarn::test
