#include "tuning/lag_fix.hpp"

#include <system_error>

#include "core/json.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "mods/download_mod.hpp"
#include "mods/mod_folder.hpp"
#include "mods/modrinth.hpp"

namespace quarn {

namespace fs = std::filesystem;

const std::vector<LagFixMod> LAG_FIX_MODS = {
    {"moreculling", {"moreculling"}},
    {"noisium", {"noisium"}},
    {"ebe", {"ebe", "enhancedblockentities"}},
    {"dimension-leak-fix", {"dimension-leak-fix", "dimensionleakfix"}},
    {"vmp-fabric", {"vmp"}},
    {"debugify", {"debugify"}},
    {"sodium-shadowy-path-blocks", {"sodium-shadowy"}},
    {"yacl", {"yacl", "yet_another_config"}},
    {"cloth-config", {"cloth-config"}},
};

namespace {

constexpr std::string_view kVanillaError = "Vanilla-Instance: keine Mod-Installation möglich";

// The folder's entries (files and folders alike), lower-cased; names that are not UTF-8 are left
// out.
Result<std::vector<std::string>> lower_entry_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(AppError::io(ec, dir));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(AppError::io(ec, dir));
    auto name = path_to_utf8(it->path().filename());
    if (is_valid_utf8(name)) names.push_back(unicode_lower(name));
  }
  if (ec) return fail(AppError::io(ec, dir));
  return names;
}

// The first version's primary file (else its first file), or null when there is none.
const Json* chosen_file(const Json& versions) {
  if (versions.empty()) return nullptr;
  const Json& first = versions.front();
  if (!first.is_object()) return nullptr;
  auto files = first.find("files");
  if (files == first.end() || !files->is_array()) return nullptr;
  const Json* fallback = nullptr;
  for (const auto& f : *files) {
    if (!f.is_object()) continue;
    if (!fallback) fallback = &f;
    auto primary = f.find("primary");
    if (primary != f.end() && primary->is_boolean() && primary->get<bool>()) return &f;
  }
  return fallback;
}

std::optional<std::string> string_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Why one bundle entry failed: the text the result lists (without the slug) and the failure.
struct EntryFailure {
  std::string text;
  AppError error;
};

EntryFailure with_text(std::string text, AppError error) { return {std::move(text), std::move(error)}; }
EntryFailure displayed(AppError error) { return {display_app_error(error), std::move(error)}; }

// One bundle entry; its failure, or nothing when it went into another list.
Task<std::optional<EntryFailure>> install_one(HttpClient& http, const fs::path& root, const fs::path& mods,
                                              const LagFixMod& mod, const Instance& instance, std::string_view loader,
                                              LagFixResult& result, const CancelSignalPtr& cancel) {
  auto answer =
      co_await request_modrinth_versions(http, std::string(mod.slug), std::string(loader), instance.version_id, cancel);
  if (!answer) co_return with_text(answer.error().text, answer.error());
  if (answer->status < 200 || answer->status > 299) {
    auto phrase = standard_reason(answer->status);
    std::string text = "modrinth http " + std::to_string(answer->status) + " " +
                       (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
    co_return with_text(
        text, AppError::request_failed(Cause::HttpStatus, text, answer->asked_url, static_cast<int>(answer->status)));
  }
  auto versions = parse_json_with_repeats(answer->body);
  if (!versions || !versions->value.is_array()) {
    auto unreadable = unreadable_answer(*answer, versions ? "expected a JSON array" : versions.error());
    co_return with_text(unreadable.text, unreadable);
  }
  const Json* file = chosen_file(versions->value);
  if (!file) {
    result.skipped.push_back(std::string(mod.slug) + ": keine 1.21.x-" + std::string(loader) + "-version verfügbar");
    co_return std::nullopt;
  }
  auto file_url = string_member(*file, "url");
  auto filename = string_member(*file, "filename");
  if (!file_url || !filename) {
    std::string missing = "modrinth response missing url/filename";
    co_return with_text(missing, AppError::request_failed(Cause::AnswerUnreadable, missing, answer->asked_url));
  }
  std::string name = lag_fix_file_name(*filename);
  if (auto checked = check_filename(name); !checked) co_return displayed(std::move(checked.error()));
  std::optional<std::string> expected;
  if (auto hashes = file->find("hashes"); hashes != file->end() && hashes->is_object())
    expected = string_member(*hashes, "sha1");
  // Only a jar the catalogue vouches for is taken.
  if (!expected) co_return displayed(AppError::hash_mismatch(path_to_utf8(mods / path_from_utf8(name))));
  // Streamed into a part file, checked, then renamed: a failed download leaves no half jar.
  ModDownload download{std::move(*file_url), name, std::move(expected), std::nullopt, std::nullopt};
  auto placed = co_await download_mod(http, root, instance.id, std::move(download), cancel);
  if (!placed) co_return displayed(std::move(placed.error()));
  result.installed.push_back(std::move(name));
  co_return std::nullopt;
}

}  // namespace

bool lag_fix_mod_present(const LagFixMod& mod, const std::vector<std::string>& lower_names) {
  for (const auto& name : lower_names)
    for (auto marker : mod.markers)
      if (name.starts_with(marker)) return true;
  return false;
}

std::string lag_fix_file_name(std::string_view filename) {
  std::string out;
  out.reserve(filename.size());
  for (std::size_t i = 0; i < filename.size(); ++i) {
    if (filename.substr(i, 3) == "%2B") {
      out += '+';
      i += 2;
    } else {
      out += filename[i];
    }
  }
  return out;
}

Task<Result<LagFixResult>> install_lag_fix(HttpClient& http, fs::path root, Instance instance, CancelSignalPtr cancel) {
  auto mods = instance_mods_dir(root, instance.id);
  if (!mods)
    co_return fail(AppError::other(Cause::InstanceNotFound, "instance " + instance.id + " not found", instance.id));
  auto names = co_await run_blocking([&]() -> Result<std::vector<std::string>> {
    if (auto made = ensure_dir_sync(*mods); !made) return fail(made.error());
    return lower_entry_names(*mods);
  });
  if (!names) co_return fail(names.error());
  LagFixResult result;
  if (instance.loader == Loader::Vanilla) {
    result.errors.emplace_back(kVanillaError);
    result.failures.push_back({"", AppError::other(std::string(kVanillaError))});
    co_return result;
  }
  auto loader = loader_name(instance.loader);
  auto cancelled = [&] { return cancel && cancel->cancelled(); };
  std::optional<EntryFailure> timed_out;
  for (const auto& mod : LAG_FIX_MODS) {
    if (cancelled()) break;
    if (lag_fix_mod_present(mod, *names)) {
      result.already_present.emplace_back(mod.slug);
      continue;
    }
    std::optional<EntryFailure> failed;
    if (timed_out)
      failed = *timed_out;
    else
      failed = co_await install_one(http, root, *mods, mod, instance, loader, result, cancel);
    if (!failed || cancelled()) continue;
    if (failure_cause(failed->error) == Cause::TimedOut) timed_out = failed;
    result.errors.push_back(std::string(mod.slug) + ": " + failed->text);
    result.failures.push_back({std::string(mod.slug), std::move(failed->error)});
  }
  result.cancelled = cancelled();
  co_return result;
}

}  // namespace quarn
