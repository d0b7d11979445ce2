#include "archive/zip_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

#include <fmt/format.h>
#include <zlib.h>

#include "archive/codecs.hpp"
#include "core/utf8.hpp"

namespace quarn::zip {

using detail::CompressedInput;
using detail::Decoded;
using detail::Decoder;

// ---- sources ----

class Archive::Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  // Exactly out.size() bytes from `offset`; the caller keeps the range inside size().
  virtual Decoded<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // The bytes themselves when they are in memory (no copy needed), else empty.
  virtual std::span<const std::uint8_t> view(std::uint64_t, std::uint64_t) { return {}; }
};

namespace {

class MemorySource final : public Archive::Source {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Decoded<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::copy_n(bytes_.data() + offset, out.size(), out.data());
    return {};
  }
  std::span<const std::uint8_t> view(std::uint64_t offset, std::uint64_t length) override {
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

class FileSource final : public Archive::Source {
 public:
  FileSource(std::filebuf file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  Decoded<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (file_.pubseekpos(static_cast<std::streamoff>(offset), std::ios::in) == std::streampos(-1))
      return std::unexpected("cannot seek in the archive file");
    auto got = file_.sgetn(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (got != static_cast<std::streamsize>(out.size())) return std::unexpected("the archive file ends early");
    return {};
  }

 private:
  std::filebuf file_;
  std::uint64_t size_;
};

// ---- little-endian fields ----

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint32_t kEnd64 = 0x06064b50;
constexpr std::uint32_t kEnd64Locator = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;

AppError bad_archive(std::string_view why) { return AppError::zip(std::string(why)); }

// A bound of the launcher, not a damaged archive: the player learns that it is too big.
AppError over_limit(std::string_view why, std::string_view entry = {}) {
  AppError e = bad_archive(why);
  e.cause = Cause::ArchiveTooLarge;
  e.path = std::string(entry);
  return e;
}

// ---- names ----

// The upper half of code page 437, the encoding ZIP assumes for names without the UTF-8 flag.
constexpr std::array<std::uint16_t, 128> kCp437{
    0xc7,   0xfc,   0xe9,   0xe2,   0xe4,   0xe0,   0xe5,   0xe7,   0xea,   0xeb,   0xe8,   0xef,   0xee,
    0xec,   0xc4,   0xc5,   0xc9,   0xe6,   0xc6,   0xf4,   0xf6,   0xf2,   0xfb,   0xf9,   0xff,   0xd6,
    0xdc,   0xa2,   0xa3,   0xa5,   0x20a7, 0x192,  0xe1,   0xed,   0xf3,   0xfa,   0xf1,   0xd1,   0xaa,
    0xba,   0xbf,   0x2310, 0xac,   0xbd,   0xbc,   0xa1,   0xab,   0xbb,   0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
    0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
    0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x3b1,  0xdf,   0x393,  0x3c0,  0x3a3,  0x3c3,  0xb5,   0x3c4,
    0x3a6,  0x398,  0x3a9,  0x3b4,  0x221e, 0x3c6,  0x3b5,  0x2229, 0x2261, 0xb1,   0x2265, 0x2264, 0x2320,
    0x2321, 0xf7,   0x2248, 0xb0,   0x2219, 0xb7,   0x221a, 0x207f, 0xb2,   0x25a0, 0xa0};

// Names that are valid UTF-8 are taken as they are (many writers omit the flag); any other name
// is read as code page 437, so that every name decodes and no two names decode alike.
std::string decode_name(std::string_view raw) {
  if (is_valid_utf8(raw)) return std::string(raw);
  std::string out;
  out.reserve(raw.size() * 2);
  for (char ch : raw) {
    auto c = static_cast<unsigned char>(ch);
    append_utf8(out, c < 0x80 ? char32_t{c} : char32_t{kCp437[c - 0x80]});
  }
  return out;
}

}  // namespace

// ---- the archive ----

Archive::Archive(std::unique_ptr<Source> source, Limits limits) : source_(std::move(source)), limits_(limits) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Result<Archive> Archive::open_memory(std::span<const std::byte> bytes, Limits limits) {
  auto data = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  Archive archive(std::make_unique<MemorySource>(data), limits);
  if (auto r = archive.read_directory(); !r) return fail(r.error());
  return archive;
}

Result<Archive> Archive::open_memory(std::string_view bytes, Limits limits) {
  return open_memory(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())), limits);
}

Result<Archive> Archive::open_file(const std::filesystem::path& path, Limits limits) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return fail(AppError::io(ec));
  std::filebuf file;
  errno = 0;
  if (!file.open(path, std::ios::in | std::ios::binary)) {
    int err = errno != 0 ? errno : EIO;
    return fail(AppError::io(std::error_code(err, std::generic_category())));
  }
  Archive archive(std::make_unique<FileSource>(std::move(file), size), limits);
  if (auto r = archive.read_directory(); !r) return fail(r.error());
  return archive;
}

std::optional<std::size_t> Archive::find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

Status Archive::read_directory() {
  const std::uint64_t size = source_->size();
  if (size > limits_.max_archive_bytes)
    return fail(
        over_limit(fmt::format("archive of {} bytes is over the limit of {} bytes", size, limits_.max_archive_bytes)));
  if (size < kEndSize) return fail(bad_archive("not a ZIP archive (no end of central directory)"));

  // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
  std::uint64_t tail_len = std::min<std::uint64_t>(size, kEndSize + 0xffff);
  std::uint64_t tail_at = size - tail_len;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_len));
  if (auto r = source_->read_at(tail_at, tail); !r) return fail(AppError::io_message(r.error()));
  std::optional<std::size_t> end_pos;
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (le32(&tail[i]) == kEnd && i + kEndSize + le16(&tail[i + 20]) <= tail.size()) {
      end_pos = i;
      break;
    }
  }
  if (!end_pos) return fail(bad_archive("not a ZIP archive (no end of central directory)"));
  const std::uint8_t* end = &tail[*end_pos];
  std::uint64_t end_at = tail_at + *end_pos;
  std::uint64_t count = le16(end + 10);
  std::uint64_t dir_size = le32(end + 12);
  std::uint64_t dir_offset = le32(end + 16);
  std::uint64_t dir_end = end_at;  // where the directory (or the ZIP64 end record) stops

  // ZIP64: a locator right before the end record points at the 64-bit end record.
  if (end_at >= kLocatorSize) {
    std::array<std::uint8_t, kLocatorSize> loc{};
    if (auto r = source_->read_at(end_at - kLocatorSize, loc); !r) return fail(AppError::io_message(r.error()));
    if (le32(loc.data()) == kEnd64Locator) {
      std::uint64_t declared = le64(loc.data() + 8);
      std::uint64_t loc_at = end_at - kLocatorSize;
      std::array<std::uint8_t, kEnd64Size> rec{};
      // The declared offset is wrong by the size of anything in front of the archive; the record
      // normally ends right at the locator.
      std::optional<std::uint64_t> rec_at;
      for (std::uint64_t at : {declared, loc_at >= kEnd64Size ? loc_at - kEnd64Size : loc_at}) {
        if (at > loc_at || loc_at - at < kEnd64Size) continue;
        if (auto r = source_->read_at(at, rec); !r) return fail(AppError::io_message(r.error()));
        if (le32(rec.data()) == kEnd64) {
          rec_at = at;
          break;
        }
      }
      if (!rec_at) return fail(bad_archive("ZIP64 end of central directory not found"));
      count = le64(rec.data() + 32);
      dir_size = le64(rec.data() + 40);
      dir_offset = le64(rec.data() + 48);
      dir_end = *rec_at;
    }
  }

  if (count > limits_.max_entries)
    return fail(over_limit(fmt::format("archive has {} entries, over the limit of {}", count, limits_.max_entries)));
  if (dir_size > dir_end || dir_offset > dir_end - dir_size || dir_size / kCentralSize < count)
    return fail(bad_archive("truncated central directory"));
  base_ = dir_end - dir_size - dir_offset;
  std::uint64_t dir_at = base_ + dir_offset;

  std::vector<std::uint8_t> dir(static_cast<std::size_t>(dir_size));
  if (auto r = source_->read_at(dir_at, dir); !r) return fail(AppError::io_message(r.error()));

  entries_.clear();
  entries_.reserve(static_cast<std::size_t>(count));
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (dir.size() - pos < kCentralSize || le32(&dir[pos]) != kCentralHeader)
      return fail(bad_archive("truncated central directory"));
    const std::uint8_t* h = &dir[pos];
    std::size_t name_len = le16(h + 28), extra_len = le16(h + 30), comment_len = le16(h + 32);
    if (dir.size() - pos - kCentralSize < name_len + extra_len + comment_len)
      return fail(bad_archive("truncated central directory"));
    Entry e;
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.crc32 = le32(h + 16);
    e.compressed_size = le32(h + 20);
    e.uncompressed_size = le32(h + 24);
    e.local_header_offset = le32(h + 42);
    const std::uint8_t* name = h + kCentralSize;
    e.name = decode_name(std::string_view(reinterpret_cast<const char*>(name), name_len));

    // The ZIP64 extra field holds, in this order, those of the three values that are 0xFFFFFFFF.
    const std::uint8_t* extra = name + name_len;
    for (std::size_t x = 0; x + 4 <= extra_len;) {
      std::uint16_t id = le16(extra + x), len = le16(extra + x + 2);
      if (x + 4 + len > extra_len) break;
      if (id == 0x0001) {
        const std::uint8_t* f = extra + x + 4;
        std::size_t left = len;
        auto take = [&](std::uint64_t& field) -> bool {
          if (field != 0xffffffffu) return true;
          if (left < 8) return false;
          field = le64(f);
          f += 8;
          left -= 8;
          return true;
        };
        if (!take(e.uncompressed_size) || !take(e.compressed_size) || !take(e.local_header_offset))
          return fail(bad_archive(fmt::format("ZIP64 field of entry {} is too short", e.name)));
      }
      x += 4 + len;
    }
    pos += kCentralSize + name_len + extra_len + comment_len;
    by_name_[e.name] = entries_.size();
    entries_.push_back(std::move(e));
  }
  return {};
}

// ---- entry streams ----

struct EntryStream::State {
  Archive::Source* source = nullptr;
  Entry entry;
  std::uint64_t data_at = 0;
  std::uint64_t data_left = 0;
  std::vector<std::uint8_t> chunk;
  std::unique_ptr<Decoder> decoder;
  std::unique_ptr<CompressedInput> input;
  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  bool finished = false;
  std::string failed;
  std::uint64_t max_document = 0;  // the archive's max_manifest_bytes

  Decoded<std::span<const std::uint8_t>> fetch() {
    if (data_left == 0) return std::span<const std::uint8_t>{};
    if (auto view = source->view(data_at, data_left); !view.empty()) {
      data_at += data_left;
      data_left = 0;
      return view;
    }
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(data_left, 256 * 1024));
    chunk.resize(n);
    if (auto r = source->read_at(data_at, chunk); !r) return std::unexpected(r.error());
    data_at += n;
    data_left -= n;
    return std::span<const std::uint8_t>(chunk.data(), n);
  }

  // The entry's data does not read: the archive is damaged there, whatever the decoder says.
  AppError io(std::string_view why) {
    failed = fmt::format("{}: {}", entry.name, why);
    return damaged();
  }
  AppError damaged() const {
    AppError e = AppError::io_message(failed);
    e.cause = Cause::ArchiveEntryDamaged;
    e.path = entry.name;
    return e;
  }
};

EntryStream::EntryStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryStream::EntryStream(EntryStream&&) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&&) noexcept = default;
EntryStream::~EntryStream() = default;

const Entry& EntryStream::entry() const { return state_->entry; }

Result<std::size_t> EntryStream::read(std::span<std::byte> out) {
  auto& s = *state_;
  if (!s.failed.empty()) return fail(s.damaged());
  if (s.finished || out.empty()) return 0;
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
  std::uint64_t want = s.entry.uncompressed_size - s.produced;
  if (want > 0) {
    // Never more than declared: data that runs past the declared size is caught below.
    auto space = std::span<std::uint8_t>(dst, static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), want)));
    auto n = s.decoder->decode(*s.input, space);
    if (!n) return fail(s.io(n.error()));
    if (*n == 0) return fail(s.io("data ends before the declared size"));
    s.crc = static_cast<std::uint32_t>(crc32_z(s.crc, space.data(), *n));
    s.produced += *n;
    return *n;
  }
  // All declared bytes are out: the compressed stream must end here, and the CRC-32 agree.
  std::uint8_t probe = 0;
  auto n = s.decoder->decode(*s.input, std::span<std::uint8_t>(&probe, 1));
  if (!n) return fail(s.io(n.error()));
  if (*n != 0) return fail(s.io("data is longer than the declared size"));
  if (s.crc != s.entry.crc32)
    return fail(s.io(fmt::format("CRC-32 mismatch (stored {:08x}, computed {:08x})", s.entry.crc32, s.crc)));
  s.finished = true;
  return 0;
}

Result<std::string> EntryStream::read_all() {
  auto& s = *state_;
  std::uint64_t left = s.entry.uncompressed_size - s.produced;
  // The buffer grows with the data actually produced, so a declared size that the data never
  // reaches costs no memory.
  std::string out;
  out.resize(static_cast<std::size_t>(
      std::min<std::uint64_t>(left, std::max<std::uint64_t>(64 * 1024, s.entry.compressed_size * 4))));
  std::size_t filled = 0;
  while (true) {
    if (filled == out.size() && filled < left)
      out.resize(
          static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max<std::uint64_t>(out.size() * 2, 64 * 1024))));
    auto space = std::as_writable_bytes(std::span<char>(out.data() + filled, out.size() - filled));
    if (space.empty()) {
      std::byte end_probe[1];
      auto n = read(end_probe);
      if (!n) return fail(n.error());
      if (*n == 0) break;
      return fail(s.io("data is longer than the declared size"));
    }
    auto n = read(space);
    if (!n) return fail(n.error());
    filled += *n;
  }
  out.resize(filled);
  return out;
}

Result<std::string> EntryStream::read_document() {
  const Entry& e = state_->entry;
  if (e.uncompressed_size > state_->max_document)
    return fail(over_limit(fmt::format("entry {} declares {} bytes, over the limit of {} bytes for a document", e.name,
                                       e.uncompressed_size, state_->max_document),
                           e.name));
  return read_all();
}

Result<EntryStream> Archive::open(std::size_t index) {
  if (index >= entries_.size()) return fail(bad_archive(fmt::format("no entry {}", index)));
  const Entry& e = entries_[index];
  if (e.is_encrypted()) return fail(bad_archive(fmt::format("entry {} is encrypted", e.name)));
  if (!detail::is_supported_method(e.method))
    return fail(bad_archive(fmt::format("entry {} uses the unsupported compression method {}", e.name, e.method)));
  if (e.uncompressed_size > limits_.max_entry_bytes)
    return fail(over_limit(fmt::format("entry {} declares {} bytes, over the limit of {} bytes", e.name,
                                       e.uncompressed_size, limits_.max_entry_bytes),
                           e.name));
  if (e.method == 0 && e.compressed_size != e.uncompressed_size)
    return fail(bad_archive(fmt::format("stored entry {} has two different sizes", e.name)));

  const std::uint64_t size = source_->size();
  std::uint64_t header_at = base_ + e.local_header_offset;
  if (e.local_header_offset > size || header_at > size - kLocalSize || header_at < base_)
    return fail(bad_archive(fmt::format("local header of entry {} lies outside the archive", e.name)));
  std::array<std::uint8_t, kLocalSize> local{};
  if (auto r = source_->read_at(header_at, local); !r) return fail(AppError::io_message(r.error()));
  if (le32(local.data()) != kLocalHeader)
    return fail(bad_archive(fmt::format("bad local header for entry {}", e.name)));
  // Sizes and CRC come from the central directory: with a data descriptor the local header
  // holds zeros.
  std::uint64_t data_at = header_at + kLocalSize + le16(local.data() + 26) + le16(local.data() + 28);
  if (data_at > size || e.compressed_size > size - data_at)
    return fail(bad_archive(fmt::format("data of entry {} runs past the end of the archive", e.name)));

  auto state = std::make_unique<EntryStream::State>();
  state->source = source_.get();
  state->entry = e;
  state->data_at = data_at;
  state->data_left = e.compressed_size;
  state->max_document = limits_.max_manifest_bytes;
  state->decoder = detail::make_decoder(e.method, e.flags, e.uncompressed_size);
  auto* raw = state.get();
  state->input = std::make_unique<CompressedInput>([raw] { return raw->fetch(); });
  return EntryStream(std::move(state));
}

Result<std::string> Archive::read(std::size_t index) {
  auto stream = open(index);
  if (!stream) return fail(stream.error());
  return stream->read_all();
}

Result<std::string> Archive::read_document(std::size_t index) {
  auto stream = open(index);
  if (!stream) return fail(stream.error());
  return stream->read_document();
}

}  // namespace quarn::zip
