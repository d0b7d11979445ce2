#include "tuning/gpu.hpp"

#include <chrono>
#include <vector>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "platform/gpu_sources.hpp"

namespace quarn {

namespace {

constexpr auto kSourceLimit = std::chrono::seconds(10);

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// The quoted fields of one `lspci -mm` line (the slot and the -r/-p options are not quoted).
std::vector<std::string> quoted_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while ((i = line.find('"', i)) != std::string_view::npos) {
    auto end = line.find('"', i + 1);
    if (end == std::string_view::npos) break;
    fields.emplace_back(line.substr(i + 1, end - i - 1));
    i = end + 1;
  }
  return fields;
}

}  // namespace

GpuInfo classify_gpu(std::string name) {
  std::string upper = unicode_upper(name);
  if (contains(upper, "NVIDIA") || contains(upper, "GEFORCE") || contains(upper, "RTX") || contains(upper, "GTX"))
    return {"NVIDIA", std::move(name), contains(upper, "RTX")};
  if (contains(upper, "AMD") || contains(upper, "RADEON")) return {"AMD", std::move(name), false};
  if (contains(upper, "INTEL")) return {"Intel", std::move(name), false};
  return {"Unknown", std::move(name), false};
}

std::string name_from_value_listing(std::string_view output) {
  while (!output.empty()) {
    auto lf = output.find('\n');
    auto line = trim(output.substr(0, lf));
    output = lf == std::string_view::npos ? std::string_view{} : output.substr(lf + 1);
    if (line.starts_with("Name=")) {
      auto value = trim(line.substr(5));
      if (!value.empty()) return std::string(value);
    }
  }
  return {};
}

std::string name_from_lspci(std::string_view output) {
  while (!output.empty()) {
    auto lf = output.find('\n');
    auto line = output.substr(0, lf);
    output = lf == std::string_view::npos ? std::string_view{} : output.substr(lf + 1);
    auto f = quoted_fields(line);
    if (f.size() < 3) continue;
    if (f[0] == "VGA compatible controller" || f[0] == "3D controller" || f[0] == "Display controller")
      return std::string(trim(f[1] + " " + f[2]));
  }
  return {};
}

GpuInfo detect_gpu_with(const ProcessRunner& run) {
  for (const auto& source : platform::gpu_name_sources()) {
    ProcessOptions options;
    options.program = source.program;
    options.args = source.args;
    options.capture_stdout = true;
    options.capture_stderr = true;
    auto out = run(options);
    if (!out || out->timed_out || out->status.code != 0) {
      log()->debug("graphics adapter source {} gave no answer", path_to_utf8(source.program));
      continue;
    }
    auto text = lossy_utf8(out->out);
    std::string name;
    switch (source.output) {
      case platform::GpuNameSource::Output::ValueListing:
        name = name_from_value_listing(text);
        break;
      case platform::GpuNameSource::Output::WholeText:
        name = std::string(trim(text));
        break;
      case platform::GpuNameSource::Output::Lspci:
        name = name_from_lspci(text);
        break;
    }
    // The last source's answer stands even when empty, as a whole-text source means "no adapter".
    if (!name.empty() || source.output == platform::GpuNameSource::Output::WholeText) return classify_gpu(name);
  }
  return classify_gpu(platform::gpu_name_from_system_files());
}

GpuInfo detect_gpu() {
  return detect_gpu_with([](const ProcessOptions& options) { return run_process(options, kSourceLimit); });
}

}  // namespace quarn
