#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "support/temp_dir.hpp"
#include "tuning/option_presets.hpp"

using namespace quarn;
namespace fs = std::filesystem;

namespace {

struct LineCase {
  const char* name;
  std::string before;
  const char* key;
  const char* value;
  std::string after;
};

TEST(SetOptionLine, Table) {
  const LineCase cases[] = {
      {"empty text", "", "fov", "0.0", "fov:0.0\n"},
      {"prefix includes the colon", "fovEffectScale:1.0\nfov:70\n", "fov", "0.0", "fovEffectScale:1.0\nfov:0.0\n"},
      {"indented lines match and lose their indent", "  maxFps:60\n\tmaxFps:30\n", "maxFps", "260",
       "maxFps:260\nmaxFps:260\n"},
      {"unicode white space is indentation", "\xC2\xA0\xE3\x80\x80maxFps:1\n", "maxFps", "2", "maxFps:2\n"},
      {"letter case counts", "MaxFps:60\n", "maxFps", "260", "MaxFps:60\nmaxFps:260\n"},
      {"crlf becomes lf", "a:1\r\nb:2\r\n", "b", "3", "a:1\nb:3\n"},
      {"missing final newline and blank lines", "a:1\n\nb:2", "c", "3", "a:1\n\nb:2\nc:3\n"},
      {"a lone final cr stays part of its line", "a:1\r", "b", "2", "a:1\r\nb:2\n"},
      {"empty value matches", "gamma:\n", "gamma", "5.0", "gamma:5.0\n"},
      {"empty new value", "gamma:1\n", "gamma", "", "gamma:\n"},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    set_option_line(text, c.key, c.value);
    EXPECT_EQ(text, c.after) << c.name;
  }
}

TEST(OptionPresets, OnAnEmptyTextGiveExactlyTheirLinesInOrder) {
  std::string text;
  for (auto [k, v] : PVP_OPTIONS) set_option_line(text, k, v);
  EXPECT_EQ(text,
            "renderDistance:5\nsimulationDistance:6\nfov:1.0\nparticles:minimal\ngraphicsMode:fast\nao:false\n"
            "renderClouds:false\nclouds:off\nenableVsync:false\nmaxFps:260\nentityShadows:false\nbobView:false\n"
            "biomeBlendRadius:0\nmipmapLevels:0\ngamma:5.0\nscreenEffectScale:0.0\nfovEffectScale:0.0\n"
            "darknessEffectScale:0.0\nentityDistanceScaling:0.75\n");
  text.clear();
  for (auto [k, v] : BOOST_OPTIONS) set_option_line(text, k, v);
  EXPECT_EQ(text,
            "renderDistance:6\nsimulationDistance:6\nparticles:minimal\nenableVsync:false\nmaxFps:260\n"
            "graphicsMode:fast\nao:false\nbiomeBlendRadius:0\nentityDistanceScaling:0.5\nclouds:off\nfov:0.0\n"
            "guiScale:0\n");
  text.clear();
  for (auto [k, v] : DEFAULT_OPTIONS) set_option_line(text, k, v);
  EXPECT_EQ(text,
            "renderDistance:12\nsimulationDistance:12\nparticles:all\nenableVsync:true\nmaxFps:120\n"
            "graphicsMode:fancy\nao:true\nbiomeBlendRadius:2\nentityDistanceScaling:1.0\nclouds:fancy\nfov:0.0\n"
            "guiScale:0\n");
}

TEST(OptionPresets, ApplyingToAFileKeepsTheBytesOfEveryOtherLine) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir.path() / "options.txt", "lang:de_de\r\nname:\xFF\xFEx\r\nfov:70"));
  ASSERT_EQ(apply_option_preset(dir.path(), BOOST_OPTIONS), true);
  auto text = read_file(dir.path() / "options.txt").value();
  EXPECT_TRUE(text.starts_with("lang:de_de\nname:\xFF\xFEx\nfov:0.0\nrenderDistance:6\n")) << text;
  // Only an existing file is reset when asked to keep an absent one absent.
  fs::remove(dir.path() / "options.txt");
  EXPECT_EQ(apply_option_preset(dir.path(), DEFAULT_OPTIONS, true), false);
  EXPECT_FALSE(fs::exists(dir.path() / "options.txt"));
}

}  // namespace
