#include "crash/crash_report.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>

#include "archive/zip_reader.hpp"
#include "core/paths.hpp"
#include "crash/text.hpp"
#include "mods/mod_folder.hpp"
#include "mods/mod_ids.hpp"

namespace quarn {

namespace {

bool exists_at(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

}  // namespace

namespace {

// The end of a log file from a byte inside it, decoded: what can only be the rest of a
// character begun before that byte is dropped.
std::string decode_from_inside(std::string_view bytes, crash::TextEncoding encoding) {
  // In Windows-1252 a character is one byte: nothing can have begun before.
  if (encoding == crash::TextEncoding::utf8) {
    std::size_t skip = 0;
    while (skip < 3 && skip < bytes.size() && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) ++skip;
    bytes.remove_prefix(skip);
  } else if (encoding != crash::TextEncoding::windows1252 && bytes.size() >= 2) {
    auto high = static_cast<unsigned char>(bytes[encoding == crash::TextEncoding::utf16le ? 1 : 0]);
    if (high >= 0xDC && high <= 0xDF) bytes.remove_prefix(2);  // the low half of a surrogate pair
  }
  return crash::decode_text(bytes, encoding);
}

bool read_at(std::ifstream& in, std::uint64_t offset, std::string& bytes) {
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

}  // namespace

std::optional<std::string> read_text_ends(const fs::path& file, std::size_t head_chars, std::size_t tail_chars) {
  std::error_code ec;
  // A folder, a pipe or a device is no log: reading a pipe could wait for ever.
  if (!fs::is_regular_file(file, ec) || ec) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  auto end = static_cast<std::streamoff>(in.tellg());
  if (end < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(end);

  std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(size, 3)), '\0');
  if (!read_at(in, 0, first)) return std::nullopt;
  const auto mark = crash::byte_order_mark(first);
  const std::uint64_t body = size - mark.size;
  // Without a mark, the bytes read decide between UTF-8 and Windows-1252.
  auto encoding = mark.encoding;
  auto settle = [&](std::string_view bytes, bool cut_start, bool cut_end) {
    if (mark.size == 0 && !crash::reads_as_utf8(bytes, cut_start, cut_end)) encoding = crash::TextEncoding::windows1252;
  };

  // A character takes at most four bytes, in UTF-16 as in UTF-8, and a run of bytes that does
  // not decode (one replacement character) at most three; three more let the tail start inside
  // a character.
  const std::uint64_t head_window = static_cast<std::uint64_t>(head_chars) * 4;
  const std::uint64_t tail_window = static_cast<std::uint64_t>(tail_chars) * 4 + 3;
  if (body <= head_window + tail_window) {
    std::string bytes(static_cast<std::size_t>(body), '\0');
    if (!read_at(in, mark.size, bytes)) return std::nullopt;
    settle(bytes, false, true);
    auto text = crash::decode_text(bytes, encoding);
    if (crash::last_chars(text, head_chars + tail_chars).size() == text.size()) return text;
    std::string out(crash::first_chars(text, head_chars));
    if (head_chars > 0) out += '\n';
    out += crash::last_chars(text, tail_chars);
    return out;
  }

  std::string head;
  if (head_chars > 0) {
    head.assign(static_cast<std::size_t>(head_window), '\0');
    if (!read_at(in, mark.size, head)) return std::nullopt;
    settle(head, false, true);
  }
  std::uint64_t start = size - tail_window;
  // UTF-16 is read in whole units, counted from the end of the mark.
  if (mark.size > 0 && mark.encoding != crash::TextEncoding::utf8 && (start - mark.size) % 2 != 0) ++start;
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  if (!read_at(in, start, tail)) return std::nullopt;
  settle(tail, true, true);

  std::string out;
  if (head_chars > 0) {
    out = crash::first_chars(crash::decode_text(head, encoding), head_chars);
    out += '\n';
  }
  out += crash::last_chars(decode_from_inside(tail, encoding), tail_chars);
  return out;
}

std::optional<std::string> read_text_tail(const fs::path& file, std::size_t max_chars) {
  return read_text_ends(file, 0, max_chars);
}

std::optional<fs::path> newest_crash_report(const fs::path& crash_dir) {
  std::error_code ec;
  fs::directory_iterator it(crash_dir, ec);
  if (ec) return std::nullopt;
  std::optional<fs::path> choice;
  fs::file_time_type choice_time{};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // the enumeration broke off: the choice so far stands
    std::error_code tec;
    auto time = fs::last_write_time(it->path(), tec);
    if (tec) continue;
    if (!choice || time > choice_time) {
      choice = it->path();
      choice_time = time;
    }
  }
  return choice;
}

namespace {

// The class file version (the major version behind the magic number) of the entry; none when
// it is no class file or cannot be read.
std::optional<unsigned> class_file_version(zip::Archive& jar, std::size_t index) {
  auto stream = jar.open(index);
  if (!stream) return std::nullopt;
  std::array<std::byte, 8> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    auto n = stream->read(std::span(head).subspan(got));
    if (!n || *n == 0) return std::nullopt;
    got += *n;
  }
  auto byte = [&](std::size_t i) { return std::to_integer<unsigned>(head[i]); };
  if (byte(0) != 0xCA || byte(1) != 0xFE || byte(2) != 0xBA || byte(3) != 0xBE) return std::nullopt;
  return byte(6) << 8 | byte(7);
}

// The named classes the jar holds, and the highest class file version among its own classes
// (those under META-INF belong to other Javas or to nested jars). Reading stops at the first
// class the running Java cannot read, and after kClassHeadsRead classes.
void read_classes(const fs::path& jar_path, std::span<const TooNewClass> classes, ModFile& mod) {
  auto jar = zip::Archive::open_file(jar_path);
  if (!jar) return;
  for (const auto& cls : classes)
    if (jar->find(cls.name + ".class")) mod.named_classes.push_back(cls.name);
  unsigned unreadable = 0;
  for (const auto& cls : classes) {
    unsigned first = cls.running_version ? *cls.running_version + 1 : cls.class_file_version;
    unreadable = unreadable == 0 ? first : std::min(unreadable, first);
  }
  std::size_t read = 0;
  for (std::size_t i = 0; i < jar->size() && read < kClassHeadsRead && mod.class_file_version < unreadable; ++i) {
    const auto& name = jar->entry(i).name;
    if (!name.ends_with(".class") || name.starts_with("META-INF/") || name.ends_with("module-info.class")) continue;
    ++read;
    if (auto version = class_file_version(*jar, i)) mod.class_file_version = std::max(mod.class_file_version, *version);
  }
}

}  // namespace

std::vector<ModFile> read_mod_files(const fs::path& instance_dir, std::span<const ModEntry> mods,
                                    std::span<const TooNewClass> classes) {
  std::vector<ModFile> files;
  files.reserve(mods.size());
  for (const auto& mod : mods) {
    auto name = mod.enabled ? mod.filename : mod.filename + std::string(kDisabledSuffix);
    auto jar = instance_dir / "mods" / path_from_utf8(name);
    files.push_back(ModFile{mod.filename, declared_mod_ids(jar), mod.enabled, {}, 0});
    // The game loaded only the switched-on jars.
    if (mod.enabled && !classes.empty()) read_classes(jar, classes, files.back());
  }
  return files;
}

CrashAnalysis analyze_instance_crash(const fs::path& instance_dir, std::span<const ModEntry> mods) {
  const fs::path log = instance_dir / "logs" / "latest.log";
  const auto report = newest_crash_report(instance_dir / "crash-reports");

  std::string text;
  if (exists_at(log)) {
    if (auto tail = read_text_tail(log, kLogTailChars)) {
      text += *tail;
      text += '\n';
    }
  }
  if (report) {
    if (auto ends = read_text_ends(*report, kReportHeadChars, kLogTailChars)) text += *ends;
  }

  CrashAnalysis out;
  out.issues = analyze_crash_log(text, read_mod_files(instance_dir, mods, classes_too_new(text)));
  out.raw_excerpt = keep_last_chars(text, kExcerptChars);
  if (exists_at(log)) out.log_path = path_to_utf8(log);
  if (report) out.crash_path = path_to_utf8(*report);
  return out;
}

Task<Result<CrashAnalysis>> analyze_crash_of(std::filesystem::path root, std::string instance_id) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  // Enabled and disabled mods alike, each under its enabled name, in the listing's order; a
  // listing that fails leaves the findings without file names.
  std::vector<ModEntry> mods;
  if (auto listed = co_await list_mods(root, instance_id)) mods = std::move(*listed);
  auto folder = std::move(*dir);
  co_return co_await run_blocking([&]() -> Result<CrashAnalysis> { return analyze_instance_crash(folder, mods); });
}

}  // namespace quarn
