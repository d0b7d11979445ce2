// Reading every entry of a large jar-like archive with our ZIP reader (whole reads, each checked
// by CRC-32), beside `unzip -tq` on the same file, which decompresses and checks every entry too.
// The two alternate round by round; the median ratio is printed with its min and max, since
// absolute times on a shared machine drift.
//
//   zip_bench <archive> [rounds]      (bench/zip_vs_unzip.sh makes the archive and runs it)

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

bool unzip_test(const std::string& path) {
  ProcessOptions o;
  o.program = "unzip";
  o.search_path = true;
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
  if (argc < 2) {
    std::fprintf(stderr, "usage: zip_bench <archive> [rounds]\n");
    return 2;
  }
  std::string path = argv[1];
  int rounds = argc > 2 ? std::stoi(argv[2]) : 7;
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
        if (!unzip_test(path)) {
          std::fprintf(stderr, "unzip -t failed\n");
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
  std::printf("unzip -tq:                median %.3f s (min %.3f, max %.3f)\n", median(theirs),
              *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()));
  std::printf("ratio ours/unzip over %d alternating rounds: median %.2f (min %.2f, max %.2f)\n", rounds,
              median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
