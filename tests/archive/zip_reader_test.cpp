#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "archive/zip_reader.hpp"
#include "core/process.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

using namespace quarn;
using quarn::test::TempDir;
using quarn::test::ZipWriter;
using quarn::test::ZipWriterEntry;
namespace fs = std::filesystem;

namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// What the tools pack: text, incompressible bytes, a block repeated 40 KiB apart (so Deflate64
// uses its long distances and lengths), an empty file, a file in a folder and a non-ASCII name.
struct Sample {
  std::string name;
  std::string data;
};
std::vector<Sample> samples() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the sample\n";
  std::string block = random_bytes(40 * 1024, 7);
  return {{"text.txt", text},
          {"random.bin", random_bytes(100 * 1024, 1)},
          {"repeat.bin", block + block + block + std::string(70000, 'z')},
          {"empty.txt", ""},
          {"dir/inner.txt", "inside a folder\n"},
          {"gr\xc3\xbc\xc3\x9f"
           "e.txt",
           "non-ASCII name\n"}};
}

void write_file(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool run_tool(const fs::path& cwd, std::vector<std::string> argv) {
  ProcessOptions o;
  o.program = argv.front();
  o.args.assign(argv.begin() + 1, argv.end());
  o.cwd = cwd;
  o.search_path = true;
  o.capture_stdout = true;
  o.capture_stderr = true;
  auto r = run_process(o, std::chrono::seconds(120));
  return r && !r->timed_out && r->status.code == 0;
}

std::string read_streamed(zip::Archive& a, std::size_t index, std::size_t chunk) {
  auto s = a.open(index);
  EXPECT_TRUE(s) << display_app_error(s.error());
  if (!s) return {};
  std::string out;
  std::vector<std::byte> buf(chunk);
  while (true) {
    auto n = s->read(buf);
    EXPECT_TRUE(n) << display_app_error(n.error());
    if (!n || *n == 0) break;
    out.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
  return out;
}

const char kPyWrite[] = R"(
import sys, zipfile
method = {'bzip2': zipfile.ZIP_BZIP2, 'lzma': zipfile.ZIP_LZMA}[sys.argv[2]]
with zipfile.ZipFile(sys.argv[1], 'w', method) as z:
    for name in sys.argv[3:]:
        z.write(name, name)
)";

}  // namespace

// One archive per method and writer, each read whole and as a stream, from the file and from
// memory: the data must come back byte for byte with the method the tool chose.
TEST(ZipReader, ReadsEveryMethodAsTheToolsWriteIt) {
  TempDir dir;
  auto files = dir / "files";
  std::vector<std::string> names;
  for (const auto& s : samples()) {
    write_file(files / s.name, s.data);
    names.push_back(s.name);
  }
  write_file(dir / "pack.py", kPyWrite);
  auto with_names = [&](std::vector<std::string> head) {
    head.insert(head.end(), names.begin(), names.end());
    return head;
  };

  struct Case {
    std::string label;
    std::vector<std::string> argv;  // run in the files folder, writing ../<label>.zip
    std::uint16_t method;           // of the non-empty, compressible entries
    bool descriptors = false;       // entries carry data descriptors
  };
  std::vector<Case> cases = {
      {"zip-stored", with_names({"zip", "-q", "-0", "../zip-stored.zip"}), 0},
      {"zip-deflate", with_names({"zip", "-q", "-9", "../zip-deflate.zip"}), 8},
      {"zip-bzip2", with_names({"zip", "-q", "-Z", "bzip2", "../zip-bzip2.zip"}), 12},
      {"zip-zip64", with_names({"zip", "-q", "-fz", "../zip-zip64.zip"}), 8},
      {"7z-deflate64", with_names({"7z", "a", "-tzip", "-mm=Deflate64", "../7z-deflate64.zip"}), 9},
      {"7z-lzma", with_names({"7z", "a", "-tzip", "-mm=LZMA", "../7z-lzma.zip"}), 14},
      {"7z-xz", with_names({"7z", "a", "-tzip", "-mm=XZ", "../7z-xz.zip"}), 95},
      {"py-bzip2", with_names({"python3", "../pack.py", "../py-bzip2.zip", "bzip2"}), 12},
      {"py-lzma", with_names({"python3", "../pack.py", "../py-lzma.zip", "lzma"}), 14},
      {"jar", {"jar", "cf", "../jar.zip", "."}, 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(run_tool(files, c.argv));
    auto path = dir / (c.label + ".zip");
    auto bytes = slurp(path);
    auto from_file = zip::Archive::open_file(path);
    ASSERT_TRUE(from_file) << display_app_error(from_file.error());
    auto from_memory = zip::Archive::open_memory(bytes);
    ASSERT_TRUE(from_memory) << display_app_error(from_memory.error());
    bool saw_descriptor = false;
    for (const auto& s : samples()) {
      SCOPED_TRACE(s.name);
      auto index = from_file->find(s.name);
      ASSERT_TRUE(index);
      const auto& e = from_file->entry(*index);
      if (s.name == "text.txt") {
        EXPECT_EQ(e.method, c.method);
      }
      saw_descriptor |= (e.flags & 8) != 0;
      auto whole = from_file->read(*index);
      ASSERT_TRUE(whole) << display_app_error(whole.error());
      EXPECT_TRUE(*whole == s.data);
      EXPECT_TRUE(read_streamed(*from_file, *index, 1000) == s.data);
      auto mem = from_memory->read(*from_memory->find(s.name));
      ASSERT_TRUE(mem) << display_app_error(mem.error());
      EXPECT_TRUE(*mem == s.data);
    }
    EXPECT_EQ(saw_descriptor, c.descriptors);
  }
}

// Zstandard and XZ entries (no tool here writes the first), a ZIP64 archive with its extra
// fields and end record, folders, repeated names, and names with and without the UTF-8 flag.
TEST(ZipReader, WriterArchivesNamesAndLookups) {
  std::string text(300000, 'q');
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>('a' + i % 26);
  ZipWriter w;
  w.add("zstd.txt", text, 93)
      .add("xz.txt", text, 95)
      .add(ZipWriterEntry{.name = "big64.txt", .data = text, .method = 8, .zip64 = true})
      .add("folder/", "")
      .add("same.txt", "first")
      .add("Same.txt", "other case")
      .add("same.txt", "second")
      .add(ZipWriterEntry{.name = "\x81"
                                  "ber.txt",
                          .data = "cp437"})  // no UTF-8 flag, not UTF-8
      .add(ZipWriterEntry{.name = "\xc3\xbc"
                                  "ber.txt",
                          .data = "utf8",
                          .flags = 0x800});
  auto bytes = w.finish(/*zip64_end=*/true);
  auto a = zip::Archive::open_memory(bytes);
  ASSERT_TRUE(a) << display_app_error(a.error());
  ASSERT_EQ(a->size(), 9u);
  for (auto name : {"zstd.txt", "xz.txt", "big64.txt"}) {
    SCOPED_TRACE(name);
    auto r = a->read(*a->find(name));
    ASSERT_TRUE(r) << display_app_error(r.error());
    EXPECT_TRUE(*r == text);
    EXPECT_TRUE(read_streamed(*a, *a->find(name), 4096) == text);
  }
  EXPECT_TRUE(a->entry(*a->find("folder/")).is_directory());
  EXPECT_EQ(a->find("same.txt"), 6u);  // the last of a repeated name
  EXPECT_EQ(a->read(*a->find("Same.txt")), "other case");
  EXPECT_FALSE(a->find("SAME.TXT"));
  EXPECT_EQ(a->entry(7).name,
            "\xc3\xbc"
            "ber.txt");  // code page 437 0x81 is ü
  EXPECT_EQ(a->entry(8).name,
            "\xc3\xbc"
            "ber.txt");
  EXPECT_EQ(a->read(8), "utf8");
}

namespace {
std::string error_of(const Result<std::string>& r) { return r ? "no error" : display_app_error(r.error()); }
}  // namespace

// Archives built to break the reader: each must be refused with a clear error of the right kind.
TEST(ZipReader, RefusesHostileEntriesWithTheRightKind) {
  std::string data = "hello hello hello hello hello hello hello hello";
  std::string long_data(100000, 'x');
  struct Case {
    std::string label;
    ZipWriterEntry entry;
    ErrorKind kind;
    std::string text;
  };
  std::vector<Case> cases = {
      {"crc", {.name = "a", .data = data, .method = 8, .crc = 0x12345678}, ErrorKind::Io, "CRC-32 mismatch"},
      {"crc stored", {.name = "a", .data = data, .crc = 1}, ErrorKind::Io, "CRC-32 mismatch"},
      {"encrypted flag", {.name = "a", .data = data, .flags = 1}, ErrorKind::Zip, "zip: entry a is encrypted"},
      {"aes method", {.name = "a", .data = data, .method = 99, .compressed = data}, ErrorKind::Zip, "is encrypted"},
      {"ppmd",
       {.name = "a", .data = data, .method = 98, .compressed = data},
       ErrorKind::Zip,
       "unsupported compression method 98"},
      {"longer than declared",
       {.name = "a", .data = long_data, .method = 8, .declared_size = 10},
       ErrorKind::Io,
       "longer than the declared size"},
      {"shorter than declared",
       {.name = "a", .data = data, .method = 8, .declared_size = 1000},
       ErrorKind::Io,
       "ends before the declared size"},
      {"10 GiB declared",
       {.name = "a", .data = data, .method = 8, .declared_size = 10ull << 30, .zip64 = true},
       ErrorKind::Zip,
       "declares 10737418240 bytes, over the limit of 536870912 bytes"},
      {"corrupt deflate",
       {.name = "a", .data = data, .method = 8, .compressed = std::string("\xff\xff\xff\xff", 4)},
       ErrorKind::Io,
       "corrupt deflate data"},
      {"cut deflate",
       {.name = "a", .data = long_data, .method = 8, .compressed = ZipWriter::compress(8, long_data).substr(0, 20)},
       ErrorKind::Io,
       "ends early"},
      {"corrupt deflate64",
       {.name = "a", .data = data, .method = 9, .compressed = std::string("\x07\x00", 2)},
       ErrorKind::Io,
       "invalid block type"},
      {"corrupt zstd",
       {.name = "a", .data = data, .method = 93, .compressed = "not zstd"},
       ErrorKind::Io,
       "corrupt Zstandard data"},
      {"stored sizes differ", {.name = "a", .data = data, .declared_size = 3}, ErrorKind::Zip, "two different sizes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto bytes = ZipWriter().add(c.entry).finish();
    auto a = zip::Archive::open_memory(bytes);
    ASSERT_TRUE(a) << display_app_error(a.error());
    auto r = a->read(0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_NE(error_of(r).find(c.text), std::string::npos) << error_of(r);
    // For the page: data that does not read is a damaged entry, named; a bound is a bound; the
    // rest is an archive the reader cannot read. None of them is a bare file failure.
    const auto failure = failure_to_json(r.error());
    if (c.kind == ErrorKind::Io)
      EXPECT_EQ(failure, (nlohmann::ordered_json{{"kind", "archive_entry_damaged"}, {"path", "a"}}));
    else if (c.text.find("over the limit") != std::string::npos)
      EXPECT_EQ(failure, (nlohmann::ordered_json{{"kind", "archive_too_large"}, {"path", "a"}}));
    else
      EXPECT_EQ(failure, (nlohmann::ordered_json{{"kind", "archive_unreadable"}}));
  }
}

// A 10 GiB entry that the data never fills: with the limit lifted it still fails once the data
// ends, with a buffer that grew only as far as the data went.
TEST(ZipReader, DeclaredSizeNeverBuysABuffer) {
  std::string data(1 << 20, 'a');
  auto bytes =
      ZipWriter()
          .add(ZipWriterEntry{.name = "bomb", .data = data, .method = 8, .declared_size = 10ull << 30, .zip64 = true})
          .finish(true);
  zip::Limits no_entry_limit;
  no_entry_limit.max_entry_bytes = ~0ull;
  auto a = zip::Archive::open_memory(bytes, no_entry_limit);
  ASSERT_TRUE(a);
  auto r = a->read(0);
  ASSERT_FALSE(r);
  EXPECT_NE(error_of(r).find("ends before the declared size"), std::string::npos);
}

TEST(ZipReader, RefusesBrokenDirectoriesAndLimits) {
  auto good = ZipWriter().add("a.txt", "aaaa").add("b.txt", "bbbb", 8).finish();
  std::size_t dir_at = good.find("PK\x01\x02");
  std::size_t end_at = good.rfind("PK\x05\x06");
  ASSERT_NE(dir_at, std::string::npos);

  struct Case {
    std::string label;
    std::string bytes;
    zip::Limits limits;
    std::string text;
  };
  std::string cut_directory = good.substr(0, dir_at + 20) + good.substr(end_at);  // end record kept
  std::string more_entries = good;
  more_entries[end_at + 10] = 3;  // three entries said, two there
  std::string bad_offset = good;
  bad_offset[dir_at + 42] = 0x70;  // the first entry's local header lies elsewhere
  zip::Limits two_entries;
  two_entries.max_entries = 1;
  zip::Limits tiny;
  tiny.max_archive_bytes = 50;
  std::vector<Case> cases = {
      {"empty", "", {}, "no end of central directory"},
      {"not a zip", std::string(5000, 'x'), {}, "no end of central directory"},
      {"cut before the end record", good.substr(0, end_at + 10), {}, "no end of central directory"},
      {"cut directory", cut_directory, {}, "truncated central directory"},
      {"more entries said than written", more_entries, {}, "truncated central directory"},
      {"too many entries", good, two_entries, "archive has 2 entries, over the limit of 1"},
      {"archive too large", good, tiny, "over the limit of 50 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto a = zip::Archive::open_memory(c.bytes, c.limits);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().kind, ErrorKind::Zip);
    EXPECT_NE(display_app_error(a.error()).find(c.text), std::string::npos) << display_app_error(a.error());
    EXPECT_EQ(failure_to_json(a.error())["kind"],
              c.text.find("over the limit") != std::string::npos ? "archive_too_large" : "archive_unreadable");
  }
  auto a = zip::Archive::open_memory(bad_offset);
  ASSERT_TRUE(a);
  auto r = a->read(0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Zip);

  // A real archive file with the same faults, and one that is not there.
  TempDir dir;
  write_file(dir / "cut.zip", cut_directory);
  auto f = zip::Archive::open_file(dir / "cut.zip");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().kind, ErrorKind::Zip);
  auto missing = zip::Archive::open_file(dir / "missing.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::Io);
}

// An archive with a stub in front (a self-extracting archive) still reads, and an encrypted
// entry written by the zip tool is refused as encrypted.
TEST(ZipReader, PrefixedArchivesAndToolEncryption) {
  auto inner = ZipWriter().add("a.txt", "aaaa", 8).finish();
  std::string prefixed = "#!/bin/sh stub\n" + inner;
  auto a = zip::Archive::open_memory(prefixed);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->read(0), "aaaa");

  TempDir dir;
  write_file(dir / "secret.txt", "secret");
  ASSERT_TRUE(run_tool(dir.path(), {"zip", "-q", "-P", "pw", "enc.zip", "secret.txt"}));
  auto e = zip::Archive::open_file(dir / "enc.zip");
  ASSERT_TRUE(e);
  auto r = e->read(0);
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "zip: entry secret.txt is encrypted");
}
