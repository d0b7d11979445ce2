#pragma once
// Which Java starts the game: an installed one that is new enough, else the runtime the launcher
// manages in java/<component>, else that runtime downloaded first from the runtime index.

#include <filesystem>
#include <memory>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/progress.hpp"
#include "core/runtime.hpp"
#include "java/java_detection.hpp"
#include "versions/meta.hpp"

namespace quarn {

// Written into a runtime folder after its last file: a download that broke off is not mistaken
// for a usable runtime.
inline constexpr std::string_view kRuntimeCompleteMarker = ".installed-v1";

// java/<component> under the data root; Other when the component is not one plain name.
Result<std::filesystem::path> runtime_dir(const std::filesystem::path& root, std::string_view component);

// The executable of a managed runtime: <runtime folder>/bin/<platform's java name>.
std::filesystem::path runtime_executable(const std::filesystem::path& runtime_folder);

// Downloads the component's runtime for this platform into its runtime folder, reporting
// "java-manifest" and "java", and returns its executable. Files already present with the right
// digest are kept. Downloads of one runtime folder run one at a time.
Task<Result<std::filesystem::path>> install_java_runtime(HttpClient& http, std::filesystem::path root,
                                                         std::string component, ProgressReporter reporter);

// The Java to run a game that needs `required`, with its major version. Only the download road
// reports progress. The major version of a managed runtime is the one it reports itself, which
// need not be the required one.
Task<Result<JavaInstall>> ensure_java(HttpClient& http, std::filesystem::path root, JavaVersionRef required,
                                      ProgressReporter reporter);

}  // namespace quarn
