#pragma once
// Reading ZIP archives (also jars and modpack archives): the central directory is read once,
// entries are then opened by index or found by exact name, and read whole or as a stream.
//
// Methods: 0 stored, 8 deflate, 9 deflate64, 12 bzip2, 14 LZMA, 93 Zstandard, 95 XZ. ZIP64
// archives, data descriptors (sizes come from the central directory) and the UTF-8 name flag
// are understood. The reader creates no files: names are handed out as text and must pass
// check_relative_path (core/relative_path.hpp) before anything is joined with them; link and
// permission attributes are never read.
//
// Errors follow one rule: what goes wrong while opening the archive or an entry (not an
// archive, a truncated directory, an encrypted entry, an unknown method, a limit) is Zip;
// what goes wrong while an entry's data is read (corrupt data, a CRC-32 mismatch, data longer
// or shorter than declared, a failing disk) is Io.
//
// An archive object and the streams it hands out are used by one thread at a time; a stream
// must not outlive its archive.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"

namespace quarn::zip {

// Bounds against archive bombs and hostile directories (the launcher reads them from
// launcher-config.json, see archive/archive_limits.hpp).
struct Limits {
  std::uint64_t max_archive_bytes = 1ull << 30;  // the archive file or buffer
  std::uint64_t max_entry_bytes = 512ull << 20;  // one entry, uncompressed as declared
  std::uint64_t max_entries = 100'000;
  // One document read whole into memory and parsed (a manifest, an installer profile): parsing
  // costs many times the text, so these get a bound far below an entry's.
  std::uint64_t max_manifest_bytes = 8ull << 20;
};

struct Entry {
  std::string name;  // as stored, decoded to UTF-8 (see decode_name in the source)
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // general purpose bits: 0 encrypted, 3 data descriptor, 11 UTF-8
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;  // from the start of the archive proper

  bool is_directory() const { return name.ends_with('/'); }
  bool is_encrypted() const { return (flags & 1u) != 0 || method == 99; }
};

class Archive;

// One entry's data, decompressed as it is read. The CRC-32 and the declared size are checked
// when the end is reached: read until it answers 0 to have the data checked.
class EntryStream {
 public:
  EntryStream(EntryStream&&) noexcept;
  EntryStream& operator=(EntryStream&&) noexcept;
  ~EntryStream();

  // Fills `out` with up to out.size() bytes; 0 means the end (reached and checked). Io on
  // corrupt data, a CRC-32 mismatch or a size that differs from the declared one.
  Result<std::size_t> read(std::span<std::byte> out);
  // The rest of the entry in one buffer of its declared size.
  Result<std::string> read_all();
  // read_all, for a document that is parsed whole: an entry that declares more than the archive's
  // max_manifest_bytes is refused (Zip) before anything of it is read.
  Result<std::string> read_document();

  const Entry& entry() const;

  struct State;

 private:
  friend class Archive;
  explicit EntryStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class Archive {
 public:
  // The file is kept open (and read on demand) while the archive lives. A file that cannot be
  // opened or read is Io; one that is not a readable ZIP archive is Zip.
  static Result<Archive> open_file(const std::filesystem::path& path, Limits limits = {});
  // The bytes are not copied: they must outlive the archive and its streams.
  static Result<Archive> open_memory(std::span<const std::byte> bytes, Limits limits = {});
  static Result<Archive> open_memory(std::string_view bytes, Limits limits = {});

  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  // Entries in central-directory order.
  std::size_t size() const { return entries_.size(); }
  const Entry& entry(std::size_t index) const { return entries_.at(index); }
  const std::vector<Entry>& entries() const { return entries_; }
  // Exact, case-sensitive name; a name given more than once finds its last entry.
  std::optional<std::size_t> find(std::string_view name) const;

  // Zip when the entry cannot be read at all: encrypted, unknown method, over the size limit,
  // a bad local header or data outside the archive.
  Result<EntryStream> open(std::size_t index);
  // open + read_all: Zip for the first, Io for the second.
  Result<std::string> read(std::size_t index);
  // open + EntryStream::read_document.
  Result<std::string> read_document(std::size_t index);

  const Limits& limits() const { return limits_; }

  class Source;  // where the bytes come from (file or memory)

 private:
  Archive(std::unique_ptr<Source> source, Limits limits);
  Status read_directory();

  std::unique_ptr<Source> source_;
  Limits limits_;
  std::uint64_t base_ = 0;  // bytes in front of the archive proper (a self-extracting stub)
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> by_name_;
};

}  // namespace quarn::zip
