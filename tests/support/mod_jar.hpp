#pragma once
// Real mod jars for tests: the files are written to a folder of their own and packed by the
// `zip` tool (or the JDK's `jar` tool), as a mod's build packs them.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "core/uuid.hpp"

namespace quarn::test {

enum class JarTool { Zip, Jar };

// Packs `files` (name in the jar → content) into the jar at `jar`; throws when the tool fails.
inline void make_mod_jar(const std::filesystem::path& jar, const std::map<std::string, std::string>& files,
                         JarTool tool = JarTool::Zip) {
  namespace fs = std::filesystem;
  fs::path content = jar.parent_path() / (".jar-content-" + new_uuid_v4());
  for (const auto& [name, text] : files) {
    fs::create_directories((content / name).parent_path());
    std::ofstream(content / name, std::ios::binary) << text;
  }
  fs::create_directories(jar.parent_path());
  ProcessOptions o;
  o.search_path = true;
  o.capture_stdout = true;
  o.capture_stderr = true;
  o.cwd = content;
  if (tool == JarTool::Zip) {
    o.program = "zip";
    o.args = {"-q", "-r", "-X", fs::absolute(jar).string(), "."};
  } else {
    o.program = "jar";
    o.args = {"--create", "--file", fs::absolute(jar).string(), "-C", content.string(), "."};
  }
  auto r = run_process(o, std::chrono::seconds(120));
  std::error_code ec;
  fs::remove_all(content, ec);
  if (!r || r->timed_out || r->status.code != 0)
    throw std::runtime_error("packing " + jar.filename().string() + " failed" + (r ? ": " + r->err : std::string()));
}

// fabric.mod.json of a mod with the id.
inline std::string fabric_mod_json(const std::string& id, const std::string& version = "1.0.0") {
  return "{\n  \"schemaVersion\": 1,\n  \"id\": \"" + id + "\",\n  \"version\": \"" + version +
         "\",\n  \"depends\": {\"fabricloader\": \">=0.15\", \"minecraft\": \"~1.21\"}\n}\n";
}

}  // namespace quarn::test
