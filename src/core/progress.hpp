#pragma once
// "install:progress": how long work for an instance (the stages of a launch, an install) tells
// the page what it is doing. A reporter is the host handle plus the instance; each stage gets
// its own copy, and a report that cannot be delivered is dropped without stopping the work.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/json.hpp"

namespace quarn {

inline constexpr std::string_view kInstallProgressEvent = "install:progress";

struct InstallProgress {
  std::string instance_id;
  std::string stage;
  std::uint64_t current = 0;
  std::uint64_t total = 0;

  bool operator==(const InstallProgress&) const = default;
};

Json install_progress_to_json(const InstallProgress& p);

class ProgressReporter {
 public:
  ProgressReporter(AppHandlePtr app, std::string instance_id)
      : app_(std::move(app)), instance_id_(std::move(instance_id)) {}

  const std::string& instance_id() const { return instance_id_; }

  void emit_progress(std::string_view stage, std::uint64_t current, std::uint64_t total) const;
  void emit_stage_done(std::string_view stage) const { emit_progress(stage, 1, 1); }
  void emit_stage_progress(std::string_view stage, std::uint64_t current) const { emit_progress(stage, current, 1); }
  void emit_java_manifest_stage() const { emit_progress("java-manifest", 1, 1); }

 private:
  AppHandlePtr app_;
  std::string instance_id_;
};

ProgressReporter clone_progress_reporter(const AppHandlePtr& app, std::string_view instance_id);

// For stages that count items: reports when `done` is a multiple of `step` or reaches `total`.
// Call once per finished item, with the new count.
void report_counted(const ProgressReporter& reporter, std::string_view stage, std::uint64_t done, std::uint64_t total,
                    std::uint64_t step);

}  // namespace quarn
