#include "core/rename.hpp"

#include "core/paths.hpp"
#include "platform/files.hpp"

namespace quarn {

AppError name_taken_error(const std::filesystem::path& from, const std::filesystem::path& to) {
  return AppError::io_message(
      Cause::FileExists,
      path_to_utf8(from.filename()) + " was not renamed: " + path_to_utf8(to.filename()) + " is there already", to);
}

Status rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto renamed = platform::rename_no_replace(from, to);
  if (!renamed) return fail(renamed.error());
  if (!*renamed) return fail(name_taken_error(from, to));
  return {};
}

}  // namespace quarn
