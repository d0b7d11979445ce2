#pragma once
// Which libraries of a version apply to this computer, how a library is named without its
// version, and the vanilla class path. Pure functions: no file or network work.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "versions/meta.hpp"

namespace quarn {

// The values a library rule's `os` is compared with.
struct RulePlatform {
  std::string os_name;
  std::string arch;
};

// This computer: the platform's library OS name ("linux", "windows") on x86_64.
const RulePlatform& current_rule_platform();

// No `rules`: allowed. Otherwise the last rule that applies decides (an empty list: not
// allowed). A rule applies without `os`, or when its `os` name and arch are absent or equal the
// platform's exactly; `os.version` is never consulted. Only the action "allow" allows.
bool library_rules_allow(const Library& library, const RulePlatform& platform = current_rule_platform());

// The maven name without its version: "g:a:v" → "g:a", "g:a:v:c" → "g:a:c" (parts after the
// fourth dropped), a name without ":" unchanged.
std::string library_key(std::string_view name);

struct ClasspathEntry {
  std::string key;  // empty for the client jar
  std::filesystem::path path;
};

// The allowed libraries that have an artifact, in the description's order, each at
// <root>/libraries/<artifact path>; then the client jar <root>/versions/<id>/<id>.jar with an
// empty key. Duplicates are kept; nothing is checked on disk.
std::vector<ClasspathEntry> build_classpath(const VersionMeta& meta, const std::filesystem::path& root,
                                            std::string_view version_id,
                                            const RulePlatform& platform = current_rule_platform());

// The entries' paths joined with the platform's class-path separator.
std::string join_classpath(const std::vector<ClasspathEntry>& entries);

}  // namespace quarn
