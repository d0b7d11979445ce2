#include "mods/jar_target.hpp"

#include "core/download_hash.hpp"
#include "core/paths.hpp"

namespace quarn {

AppError taken_by_another_jar(const std::filesystem::path& target) {
  return AppError::io_message(
      Cause::FileExists,
      path_to_utf8(target.filename()) + " in the mods folder is another jar and stays as it is: nothing was installed",
      target);
}

Result<JarTarget> check_jar_target(const std::filesystem::path& target, const std::optional<std::string>& sha1,
                                   const ModEntryMeta* recorded, const std::optional<ModEntryMeta>& incoming) {
  if (!entry_present(target)) return JarTarget::Free;
  if (sha1) {
    // A folder or an unreadable file is not the same file; the rule below decides.
    auto present = sha1_file_hex(target);
    if (present && *present == *sha1) return JarTarget::SameFile;
  }
  if (recorded && incoming && recorded->project_id == incoming->project_id) return JarTarget::Own;
  return fail(taken_by_another_jar(target));
}

}  // namespace quarn
