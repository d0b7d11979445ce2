#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.hpp"
#include "tuning/gpu.hpp"
#include "tuning/ultra_boost.hpp"

using namespace quarn;
namespace fs = std::filesystem;

namespace {

TEST(GpuClassifier, Table) {
  struct Case {
    const char* name;
    const char* vendor;
    bool mesh;
  };
  const Case cases[] = {
      {"NVIDIA GeForce RTX 4070", "NVIDIA", true},
      {"NVIDIA GeForce GTX 1660 SUPER", "NVIDIA", false},
      {"GeForce rtx 3060 laptop", "NVIDIA", true},
      {"Quadro with geforce driver and Radeon", "NVIDIA", false},
      {"AMD Radeon RX 7800 XT", "AMD", false},
      {"Radeon Pro", "AMD", false},
      {"Intel(R) UHD Graphics 620", "Intel", false},
      {"Microsoft Basic Display Adapter", "Unknown", false},
      {"", "Unknown", false},
  };
  for (const auto& c : cases) {
    auto info = classify_gpu(c.name);
    EXPECT_EQ(info.vendor, c.vendor) << c.name;
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.supports_mesh_shaders, c.mesh) << c.name;
  }
}

TEST(GpuClassifier, ValueListingTakesTheFirstNonEmptyName) {
  EXPECT_EQ(name_from_value_listing("\r\n\r\nName=\r\n   Name=  NVIDIA GeForce RTX 3080  \r\nName=Other\r\n"),
            "NVIDIA GeForce RTX 3080");
  EXPECT_EQ(name_from_value_listing("name=lower case key\n"), "");
}

TEST(GpuClassifier, LspciGivesTheFirstDisplayController) {
  std::string out =
      "00:00.0 \"Host bridge\" \"Intel Corporation\" \"Device 9b61\" -r0c \"Lenovo\" \"Device 22c0\"\n"
      "00:02.0 \"VGA compatible controller\" \"Intel Corporation\" \"CometLake-U GT2 [UHD Graphics]\" -r02 \"\" \"\"\n"
      "01:00.0 \"3D controller\" \"NVIDIA Corporation\" \"TU117M [GeForce MX450]\" -ra1 \"\" \"\"\n";
  EXPECT_EQ(name_from_lspci(out), "Intel Corporation CometLake-U GT2 [UHD Graphics]");
  EXPECT_EQ(name_from_lspci("00:00.0 \"Host bridge\" \"X\" \"Y\"\n"), "");
}

TEST(GpuDetection, AFailingSourceGivesUnknownAndTheSourceRunsByArgumentVector) {
  std::vector<ProcessOptions> seen;
  auto info = detect_gpu_with([&](const ProcessOptions& o) -> Result<ProcessOutput> {
    seen.push_back(o);
    return fail(AppError::other("cannot start"));
  });
  EXPECT_EQ(info.vendor, "Unknown");
  EXPECT_EQ(info.name, "");
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.front().program.is_absolute());
  EXPECT_FALSE(seen.front().search_path);

  auto found = detect_gpu_with([](const ProcessOptions&) -> Result<ProcessOutput> {
    ProcessOutput out;
    out.status.code = 0;
    out.out = "01:00.0 \"VGA compatible controller\" \"NVIDIA Corporation\" \"AD104 [GeForce RTX 4070]\" \"\" \"\"\n";
    return out;
  });
  EXPECT_EQ(found.vendor, "NVIDIA");
  EXPECT_TRUE(found.supports_mesh_shaders);
}

TEST(JavawFiles, EveryExactlyNamedCopyIsFoundDepthFirst) {
  test::TempDir dir;
  auto java = dir.path() / "java";
  fs::create_directories(java / "rt-a" / "bin");
  fs::create_directories(java / "rt-a" / "nested" / "bin");
  fs::create_directories(java / "rt-b" / "bin");
  for (auto p : {java / "rt-a" / "bin" / "javaw.exe", java / "rt-a" / "nested" / "bin" / "javaw.exe",
                 java / "rt-b" / "bin" / "JAVAW.EXE", java / "rt-b" / "bin" / "java.exe"})
    std::ofstream(p) << "x";
  auto found = find_javaw_files(java);
  std::sort(found.begin(), found.end());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], java / "rt-a" / "bin" / "javaw.exe");
  EXPECT_EQ(found[1], java / "rt-a" / "nested" / "bin" / "javaw.exe");
  EXPECT_TRUE(find_javaw_files(dir.path() / "missing").empty());
}

}  // namespace
