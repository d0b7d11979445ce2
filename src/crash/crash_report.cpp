#include "crash/crash_report.hpp"

#include <algorithm>
#include <fstream>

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
  if (encoding == crash::TextEncoding::utf8) {
    std::size_t skip = 0;
    while (skip < 3 && skip < bytes.size() && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) ++skip;
    bytes.remove_prefix(skip);
  } else if (bytes.size() >= 2) {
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

  // A character takes at most four bytes, in UTF-16 as in UTF-8, and a run of bytes that does
  // not decode (one replacement character) at most three; three more let the tail start inside
  // a character.
  const std::uint64_t head_window = static_cast<std::uint64_t>(head_chars) * 4;
  const std::uint64_t tail_window = static_cast<std::uint64_t>(tail_chars) * 4 + 3;
  if (body <= head_window + tail_window) {
    std::string bytes(static_cast<std::size_t>(body), '\0');
    if (!read_at(in, mark.size, bytes)) return std::nullopt;
    auto text = crash::decode_text(bytes, mark.encoding);
    if (crash::last_chars(text, head_chars + tail_chars).size() == text.size()) return text;
    std::string out(crash::first_chars(text, head_chars));
    if (head_chars > 0) out += '\n';
    out += crash::last_chars(text, tail_chars);
    return out;
  }

  std::string out;
  if (head_chars > 0) {
    std::string head(static_cast<std::size_t>(head_window), '\0');
    if (!read_at(in, mark.size, head)) return std::nullopt;
    out = crash::first_chars(crash::decode_text(head, mark.encoding), head_chars);
    out += '\n';
  }
  std::uint64_t start = size - tail_window;
  // UTF-16 is read in whole units, counted from the end of the mark.
  if (mark.encoding != crash::TextEncoding::utf8 && (start - mark.size) % 2 != 0) ++start;
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  if (!read_at(in, start, tail)) return std::nullopt;
  out += crash::last_chars(decode_from_inside(tail, mark.encoding), tail_chars);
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

std::vector<ModFile> read_mod_files(const fs::path& instance_dir, std::span<const ModEntry> mods) {
  std::vector<ModFile> files;
  files.reserve(mods.size());
  for (const auto& mod : mods) {
    auto name = mod.enabled ? mod.filename : mod.filename + std::string(kDisabledSuffix);
    files.push_back(ModFile{mod.filename, declared_mod_ids(instance_dir / "mods" / path_from_utf8(name)), mod.enabled});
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
  out.issues = analyze_crash_log(text, read_mod_files(instance_dir, mods));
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
