#include <gtest/gtest.h>

#include "archive/mrpack.hpp"
#include "core/relative_path.hpp"
#include "support/zip_writer.hpp"

using namespace quarn;
using quarn::test::ZipWriter;
using quarn::test::ZipWriterEntry;

namespace {

const char kManifest[] = R"({
  "formatVersion": 1, "game": "minecraft", "versionId": "1.2.0", "name": "Pack", "summary": "s",
  "files": [
    {"path": "mods/a.jar", "hashes": {"sha1": "aa", "sha512": "bb"}, "downloads": ["https://x/a.jar", "https://y/a.jar"],
     "fileSize": 10, "env": {"client": "unsupported", "server": "required"}},
    {"path": "mods/b.jar", "hashes": {"sha1": "cc"}, "downloads": []}
  ],
  "dependencies": {"minecraft": "1.20.1", "fabric-loader": "0.15.0"}
})";

// A pack read as the import reads it: the manifest and the list, then every override streamed.
struct Read {
  ModpackIndex index;
  struct File {
    std::string name;
    std::string content;
  };
  std::vector<File> overrides;
};

Result<Read> read_pack(std::string_view bytes, const ArchiveLimits& limits = {}) {
  auto archive = zip::Archive::open_memory(bytes, limits.zip);
  if (!archive) return fail(archive.error());
  auto pack = read_mrpack(*archive, limits);
  if (!pack) return fail(pack.error());
  Read out{std::move(pack->index), {}};
  for (const auto& o : pack->overrides) {
    std::string content;
    auto r = read_override(*archive, o, [&](std::span<const std::byte> piece) -> Status {
      content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      return {};
    });
    if (!r) return fail(r.error());
    out.overrides.push_back({o.name, std::move(content)});
  }
  return out;
}

std::string error_of(const Result<Read>& r) { return r ? "no error" : display_app_error(r.error()); }

}  // namespace

TEST(Mrpack, ReadsTheManifestAndOverridesInArchiveOrder) {
  auto bytes = ZipWriter()
                   .add("overrides/", "")
                   .add("overrides/config/", "")
                   .add("overrides/config/a.txt", "A", 8)
                   .add("modrinth.index.json", kManifest, 8)
                   .add("overridesx/b.txt", "no")
                   .add("client-overrides/options.txt", "client B", 8)
                   .add("server-overrides/s.txt", "no")
                   .add("pack/modrinth.index.json", "{")
                   .add("overrides/options.txt", "B", 93)
                   .add("client-overrides/", "")
                   .add("overrides/dir\\win.txt", "C")
                   .add("client-overrides/config/c.txt", "client C")
                   .finish();
  auto r = read_pack(bytes);
  ASSERT_TRUE(r) << error_of(r);
  const auto& ix = r->index;
  EXPECT_EQ(ix.format_version, 1u);
  EXPECT_EQ(ix.version_id, "1.2.0");
  EXPECT_EQ(ix.name, "Pack");
  EXPECT_EQ(ix.summary, "s");
  ASSERT_EQ(ix.files.size(), 2u);
  EXPECT_EQ(ix.files[0].path, "mods/a.jar");
  EXPECT_EQ(ix.files[0].hashes.sha1, "aa");
  EXPECT_EQ(ix.files[0].hashes.sha512, "bb");
  EXPECT_EQ(ix.files[0].downloads, (std::vector<std::string>{"https://x/a.jar", "https://y/a.jar"}));
  EXPECT_EQ(ix.files[0].file_size, 10u);
  EXPECT_FALSE(ix.files[1].file_size);
  ASSERT_TRUE(ix.files[0].env);
  EXPECT_EQ(ix.files[0].env->client, "unsupported");
  EXPECT_FALSE(ix.files[1].env);
  EXPECT_FALSE(ix.files[1].hashes.sha512);
  EXPECT_TRUE(ix.files[1].downloads.empty());
  EXPECT_EQ(ix.dependencies,
            (std::map<std::string, std::string>{{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}}));
  // The common files in archive order, then the client's: a client file comes after the common
  // one it replaces.
  ASSERT_EQ(r->overrides.size(), 5u);
  EXPECT_EQ(r->overrides[0].name, "config/a.txt");
  EXPECT_EQ(r->overrides[0].content, "A");
  EXPECT_EQ(r->overrides[1].name, "options.txt");
  EXPECT_EQ(r->overrides[1].content, "B");
  EXPECT_EQ(r->overrides[2].name, "dir\\win.txt");
  EXPECT_EQ(r->overrides[3].name, "options.txt");
  EXPECT_EQ(r->overrides[3].content, "client B");
  EXPECT_EQ(r->overrides[4].name, "config/c.txt");
  EXPECT_EQ(r->overrides[4].content, "client C");
}

TEST(Mrpack, ManifestRulesOfTheStrictReader) {
  const std::string files = R"("files": [])";
  const std::string deps = R"("dependencies": {"minecraft": "1.20.1"})";
  struct Case {
    std::string json;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", )" + files + ", " + deps + "}", ""},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", "summary": null, )" + files + ", " + deps + "}", ""},
      {R"({"formatVersion": 1, "versionId": "v", )" + files + ", " + deps + "}", "missing field `name`"},
      {R"({"versionId": "v", "name": "n", )" + files + ", " + deps + "}", "missing field `formatVersion`"},
      {R"({"formatVersion": 1, "name": "n", )" + files + ", " + deps + "}", "missing field `versionId`"},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", )" + deps + "}", "missing field `files`"},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", )" + files + "}", "missing field `dependencies`"},
      {R"({"formatVersion": 1, "versionId": "v", "name": null, )" + files + ", " + deps + "}", "invalid type: null"},
      {R"({"formatVersion": -1, "versionId": "v", "name": "n", )" + files + ", " + deps + "}", "expected u32"},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", "name": "m", )" + files + ", " + deps + "}",
       "duplicate field `name`"},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", "x": 1, "x": 2, )" + files + ", " + deps + "}", ""},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", )" + files + R"(, "dependencies": {"minecraft": 1}})",
       "invalid type: integer `1`"},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", "files": [{"path": "a", "hashes": {"sha512": "x"},
         "downloads": []}], )" +
           deps + "}",
       "missing field `sha1`"},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", "files": [{"path": "a", "hashes": {"sha1": "x"},
         "downloads": [], "env": {"client": 5}}], )" +
           deps + "}",
       "invalid type: integer `5`"},
      {R"({"formatVersion": 1, "versionId": "v", "name": "n", )" + files + ", " + deps + "} x",
       "expected end of input"},
      {R"([1])", "expected struct ModpackIndex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = read_pack(ZipWriter().add("modrinth.index.json", c.json).finish());
    if (c.error.empty()) {
      EXPECT_TRUE(r) << error_of(r);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Json);
    EXPECT_NE(error_of(r).find(c.error), std::string::npos) << error_of(r);
    EXPECT_TRUE(error_of(r).starts_with("json: ")) << error_of(r);
  }
}

TEST(Mrpack, ArchiveFailuresKeepTheirKinds) {
  const std::string ok = R"({"formatVersion": 1, "versionId": "v", "name": "n", "files": [], "dependencies": {}})";
  ArchiveLimits small;
  small.max_overrides_bytes = 10;
  ArchiveLimits roomy;
  roomy.max_overrides_bytes = 1ull << 40;
  struct Case {
    std::string label;
    std::string bytes;
    ArchiveLimits limits;
    ErrorKind kind;
    std::string text;
    // Why, for the page: a pack that does not read is the pack's fault, never the launcher's data.
    std::string cause;
  };
  const Case cases[] = {
      {"not an archive", "plain text", {}, ErrorKind::Zip, "zip: not a ZIP archive", "archive_unreadable"},
      {"no manifest",
       ZipWriter().add("overrides/a", "a").finish(),
       {},
       ErrorKind::Other,
       "mrpack: missing modrinth.index.json",
       "pack_invalid"},
      {"manifest that does not parse",
       ZipWriter().add("modrinth.index.json", "{").finish(),
       {},
       ErrorKind::Json,
       "json: ",
       "pack_invalid"},
      {"manifest in a folder",
       ZipWriter().add("pack/modrinth.index.json", ok).finish(),
       {},
       ErrorKind::Other,
       "mrpack: missing modrinth.index.json",
       "pack_invalid"},
      {"manifest name in another case",
       ZipWriter().add("Modrinth.index.json", ok).finish(),
       {},
       ErrorKind::Other,
       "mrpack: missing modrinth.index.json",
       "pack_invalid"},
      {"manifest CRC",
       ZipWriter().add(ZipWriterEntry{.name = "modrinth.index.json", .data = ok, .crc = 7}).finish(),
       {},
       ErrorKind::Io,
       "CRC-32 mismatch",
       "archive_entry_damaged"},
      {"override CRC",
       ZipWriter()
           .add("modrinth.index.json", ok)
           .add(ZipWriterEntry{.name = "overrides/a", .data = "a", .crc = 7})
           .finish(),
       {},
       ErrorKind::Io,
       "CRC-32 mismatch",
       "archive_entry_damaged"},
      {"client override CRC",
       ZipWriter()
           .add("modrinth.index.json", ok)
           .add(ZipWriterEntry{.name = "client-overrides/a", .data = "a", .crc = 7})
           .finish(),
       {},
       ErrorKind::Io,
       "client-overrides/a: CRC-32 mismatch",
       "archive_entry_damaged"},
      {"encrypted override",
       ZipWriter()
           .add("modrinth.index.json", ok)
           .add(ZipWriterEntry{.name = "overrides/x", .data = "a", .flags = 1})
           .finish(),
       {},
       ErrorKind::Zip,
       "encrypted",
       "archive_unreadable"},
      {"manifest over the document limit",
       ZipWriter()
           .add("modrinth.index.json", ok)
           .add(ZipWriterEntry{.name = "modrinth.index.json", .data = ok, .method = 8, .declared_size = 500ull << 20})
           .finish(),
       {},
       ErrorKind::Zip,
       "declares 524288000 bytes, over the limit of 8388608 bytes for a document",
       "archive_too_large"},
      {"manifest longer than it declares",
       ZipWriter()
           .add(ZipWriterEntry{.name = "modrinth.index.json",
                               .data = ok + std::string(100000, ' '),
                               .method = 8,
                               .declared_size = 1000})
           .finish(),
       {},
       ErrorKind::Io,
       "longer than the declared size",
       "archive_entry_damaged"},
      {"overrides over their limit",
       ZipWriter()
           .add("modrinth.index.json", ok)
           .add("overrides/a", "123456")
           .add("client-overrides/b", "123456")
           .finish(),
       small, ErrorKind::Zip, "exceed the limit of 10 bytes", "archive_too_large"},
      {"an entry declaring 10 GiB",
       ZipWriter()
           .add("modrinth.index.json", ok)
           .add(ZipWriterEntry{
               .name = "overrides/a", .data = "a", .method = 8, .declared_size = 10ull << 30, .zip64 = true})
           .finish(),
       roomy, ErrorKind::Zip, "over the limit of 536870912 bytes", "archive_too_large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = read_pack(c.bytes, c.limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_NE(error_of(r).find(c.text), std::string::npos) << error_of(r);
    EXPECT_EQ(failure_to_json(r.error())["kind"], c.cause) << error_of(r);
  }
  // The last of two manifests counts; entries outside the pack's folders are never opened.
  auto two = ZipWriter()
                 .add("modrinth.index.json", "{")
                 .add("modrinth.index.json", ok)
                 .add(ZipWriterEntry{.name = "other", .data = "a", .flags = 1})
                 .add(ZipWriterEntry{.name = "server-overrides/s", .data = "a", .method = 77, .compressed = "a"})
                 .finish();
  auto r = read_pack(two);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(r->index.name, "n");
  // The document limit is a setting.
  ArchiveLimits tight;
  tight.zip.max_manifest_bytes = ok.size() - 1;
  r = read_pack(ZipWriter().add("modrinth.index.json", ok).finish(), tight);
  ASSERT_FALSE(r);
  EXPECT_NE(error_of(r).find("for a document"), std::string::npos) << error_of(r);
}

// Zip-slip names of every form come out of the archive as they are written; the one path check
// refuses each of them before anything could be joined with it.
TEST(Mrpack, HostileOverrideNamesAreRefusedByThePathCheck) {
  const std::string ok = R"({"formatVersion": 1, "versionId": "v", "name": "n", "files": [], "dependencies": {}})";
  const std::string hostile[] = {"../evil",
                                 "a/../../evil",
                                 "..\\evil",
                                 "/etc/passwd",
                                 "\\\\host\\share\\x",
                                 "C:/evil",
                                 "C:evil",
                                 "a/b:stream",
                                 "./a",
                                 std::string("a\0b", 3),
                                 "a\x01"
                                 "b",
                                 "a\tb"};
  const std::string windows_only[] = {"CON", "aux.txt", "mods/nul.jar", "com1", "a./b", "a /b", "x."};
  ZipWriter w;
  w.add("modrinth.index.json", ok);
  for (const auto& name : hostile) w.add("overrides/" + name, "x");
  for (const auto& name : windows_only) w.add("overrides/" + name, "x");
  auto bytes = w.finish();
  auto r = read_pack(bytes);
  ASSERT_TRUE(r) << error_of(r);
  ASSERT_EQ(r->overrides.size(), std::size(hostile) + std::size(windows_only));
  std::size_t i = 0;
  for (const auto& name : hostile) {
    const auto& o = r->overrides[i++];
    EXPECT_EQ(o.name, name);
    auto checked = check_relative_path(o.name);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(display_app_error(checked.error()), "unsafe path: " + name);
    EXPECT_FALSE(relative_path_parts(o.name, NameRules::windows())) << name;
  }
  for (const auto& name : windows_only) {
    const auto& o = r->overrides[i++];
    EXPECT_FALSE(relative_path_parts(o.name, NameRules::windows())) << name;
    EXPECT_TRUE(relative_path_parts(o.name, NameRules{})) << name;
  }
}
