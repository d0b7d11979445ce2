#pragma once
// The install profile's processors: the data map their arguments refer to, the client-side
// processors run one after another as Java child processes, and the texts the run stores in the
// loader profile. Processor code comes from the internet, so every jar a processor puts on its
// class path must be verified before it runs.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "core/progress.hpp"
#include "loader/modded/installer.hpp"

namespace quarn {

using ProcessorData = std::map<std::string, std::string>;

// What the processors need of the run.
struct ProcessorContext {
  std::filesystem::path root;
  std::string game_version;
  std::filesystem::path loader_dir;
  std::filesystem::path installer;
  std::filesystem::path java;
  std::vector<InstallerLibrary> libraries;  // the run's library list
};

// "data" members (their "client" values) resolved, then the six built-in keys.
Task<Result<ProcessorData>> build_processor_data(const Json& install_profile, const ProcessorContext& ctx);

// Runs the processors whose "sides" allow the client, in order, reporting "<loader>-processors".
Task<Status> run_client_processors(const Json& install_profile, const ProcessorData& data, const ProcessorContext& ctx,
                                   const ProgressReporter& progress, std::string_view loader_name);

// One processor, blocking: verification, manifest, child process, exit code.
Status run_processor(const Json& processor, const ProcessorData& data, const ProcessorContext& ctx);

// The processor argument rules: "{key}", "[coordinate]", anything else unchanged.
std::string resolve_processor_arg(const std::string& arg, const ProcessorData& data, const std::filesystem::path& root);

// The main class of a jar manifest (continuation lines joined); nothing when none is named.
std::optional<std::string> manifest_main_class(std::string_view manifest);

// The version description's JVM argument with the run's placeholders filled in.
std::string substitute_loader_jvm_arg(std::string_view arg, const std::filesystem::path& root,
                                      std::string_view game_version, const std::vector<InstallerLibrary>& libraries);

// The run's libraries joined with the platform's class-path separator.
std::string join_library_classpath(const std::filesystem::path& root, const std::vector<InstallerLibrary>& libraries);

// (library key, file) per library, in list order, duplicates kept.
std::vector<std::pair<std::string, std::filesystem::path>> collect_library_paths(
    const std::filesystem::path& root, const std::vector<InstallerLibrary>& libraries);

}  // namespace quarn
