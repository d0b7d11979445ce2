#include "core/progress.hpp"

namespace quarn {

Json install_progress_to_json(const InstallProgress& p) {
  Json j = Json::object();
  j["instance_id"] = p.instance_id;
  j["stage"] = p.stage;
  j["current"] = p.current;
  j["total"] = p.total;
  return j;
}

void ProgressReporter::emit_progress(std::string_view stage, std::uint64_t current, std::uint64_t total) const {
  if (!app_) return;
  InstallProgress p{instance_id_, std::string(stage), current, total};
  // Delivery failures are deliberately ignored: the page may be gone, the install is not.
  (void)app_->emit(kInstallProgressEvent, install_progress_to_json(p));
}

ProgressReporter clone_progress_reporter(const AppHandlePtr& app, std::string_view instance_id) {
  return ProgressReporter(app, std::string(instance_id));
}

void report_counted(const ProgressReporter& reporter, std::string_view stage, std::uint64_t done, std::uint64_t total,
                    std::uint64_t step) {
  if (total == 0 || done == 0 || done > total) return;
  if (done % step == 0 || done == total) reporter.emit_progress(stage, done, total);
}

}  // namespace quarn
