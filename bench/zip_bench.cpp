// Reading every entry of a large archive with our ZIP reader (whole reads, each checked by
// CRC-32), beside a reference tool on the same file that decompresses and checks every entry
// too: `unzip -tq`, or `7z t` on one thread (7z decodes Deflate64, which unzip may not). The two
// alternate round by round; the median ratio is printed with its min and max, since absolute
// times on a shared machine drift.
//
//   zip_bench <archive> [rounds] [unzip|7z]
//   (bench/zip_vs_unzip.sh and bench/deflate64_vs_7z.sh make their archives and run it)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/zip_reader.hpp"
#include "core/process.hpp"

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Bytes read, or -1 on failure.
long long read_everything(const std::string& path) {
  auto archive = zip::Archive::open_file(path);
  if (!archive) {
    std::fprintf(stderr, "open: %s\n", display_app_error(archive.error()).c_str());
    return -1;
  }
  long long total = 0;
  for (std::size_t i = 0; i < archive->size(); ++i) {
    auto data = archive->read(i);
    if (!data) {
      std::fprintf(stderr, "read %s: %s\n", archive->entry(i).name.c_str(), display_app_error(data.error()).c_str());
      return -1;
    }
    total += static_cast<long long>(data->size());
  }
  return total;
}

bool tool_test(const std::string& tool, const std::string& path) {
  ProcessOptions o;
  o.program = tool;
  o.search_path = true;
  if (tool == "7z")
    o.args = {"t", "-bd", "-mmt=1", path};
  else
    o.args = {"-tq", path};
  o.capture_stdout = true;
  auto r = run_process(o, std::chrono::minutes(10));
  return r && !r->timed_out && r->status.code == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tool = argc > 3 ? argv[3] : "unzip";
  if (argc < 2 || (tool != "unzip" && tool != "7z")) {
    std::fprintf(stderr, "usage: zip_bench <archive> [rounds] [unzip|7z]\n");
    return 2;
  }
  std::string path = argv[1];
  int rounds = argc > 2 ? std::stoi(argv[2]) : 7;
  std::string label = tool == "7z" ? "7z t (one thread)" : "unzip -tq";
  std::vector<double> ours, theirs, ratios;
  long long bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    // Alternate which side goes first, so neither always finds a warmer cache.
    double a = 0, b = 0;
    for (int side = 0; side < 2; ++side) {
      bool our_turn = (side == 0) == (round % 2 == 0);
      auto start = Clock::now();
      if (our_turn) {
        bytes = read_everything(path);
        if (bytes < 0) return 1;
        a = seconds_since(start);
      } else {
        if (!tool_test(tool, path)) {
          std::fprintf(stderr, "%s failed\n", label.c_str());
          return 1;
        }
        b = seconds_since(start);
      }
    }
    ours.push_back(a);
    theirs.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf("archive: %s, %.1f MB of entry data\n", path.c_str(), static_cast<double>(bytes) / 1e6);
  std::printf("our reader, every entry:  median %.3f s (min %.3f, max %.3f)\n", median(ours),
              *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()));
  std::printf("%-25s median %.3f s (min %.3f, max %.3f)\n", (label + ":").c_str(), median(theirs),
              *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()));
  std::printf("ratio ours/%s over %d alternating rounds: median %.2f (min %.2f, max %.2f)\n", tool.c_str(), rounds,
              median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
