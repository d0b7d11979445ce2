#include "crash/crash_report.hpp"

#include <fstream>

#include "core/paths.hpp"
#include "core/utf8.hpp"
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

std::optional<std::string> read_text_tail(const fs::path& file, std::size_t max_chars) {
  std::error_code ec;
  // A folder, a pipe or a device is no log: reading a pipe could wait for ever.
  if (!fs::is_regular_file(file, ec) || ec) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  auto end = static_cast<std::streamoff>(in.tellg());
  if (end < 0) return std::nullopt;
  // A character takes at most four bytes; three more let the window start inside one.
  std::uint64_t window = static_cast<std::uint64_t>(max_chars) * 4 + 3;
  std::uint64_t size = static_cast<std::uint64_t>(end);
  std::uint64_t start = size > window ? size - window : 0;
  std::string bytes(static_cast<std::size_t>(size - start), '\0');
  in.seekg(static_cast<std::streamoff>(start));
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  std::size_t skip = 0;
  if (start > 0)
    while (skip < 3 && skip < bytes.size() && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) ++skip;
  std::string_view text(bytes);
  text.remove_prefix(skip);
  if (!is_valid_utf8(text)) return std::nullopt;
  return std::string(crash::last_chars(text, max_chars));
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
    if (auto tail = read_text_tail(*report, kLogTailChars)) text += *tail;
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
