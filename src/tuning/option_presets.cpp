#include "tuning/option_presets.hpp"

#include <array>
#include <system_error>

#include "core/atomic_file.hpp"
#include "mods/mod_folder.hpp"

namespace quarn {

namespace {

constexpr std::array<OptionPair, 19> kPvp{{
    {"renderDistance", "5"},
    {"simulationDistance", "6"},
    {"fov", "1.0"},
    {"particles", "minimal"},
    {"graphicsMode", "fast"},
    {"ao", "false"},
    {"renderClouds", "false"},
    {"clouds", "off"},
    {"enableVsync", "false"},
    {"maxFps", "260"},
    {"entityShadows", "false"},
    {"bobView", "false"},
    {"biomeBlendRadius", "0"},
    {"mipmapLevels", "0"},
    {"gamma", "5.0"},
    {"screenEffectScale", "0.0"},
    {"fovEffectScale", "0.0"},
    {"darknessEffectScale", "0.0"},
    {"entityDistanceScaling", "0.75"},
}};

constexpr std::array<OptionPair, 12> kBoost{{
    {"renderDistance", "6"},
    {"simulationDistance", "6"},
    {"particles", "minimal"},
    {"enableVsync", "false"},
    {"maxFps", "260"},
    {"graphicsMode", "fast"},
    {"ao", "false"},
    {"biomeBlendRadius", "0"},
    {"entityDistanceScaling", "0.5"},
    {"clouds", "off"},
    {"fov", "0.0"},
    {"guiScale", "0"},
}};

constexpr std::array<OptionPair, 12> kDefault{{
    {"renderDistance", "12"},
    {"simulationDistance", "12"},
    {"particles", "all"},
    {"enableVsync", "true"},
    {"maxFps", "120"},
    {"graphicsMode", "fancy"},
    {"ao", "true"},
    {"biomeBlendRadius", "2"},
    {"entityDistanceScaling", "1.0"},
    {"clouds", "fancy"},
    {"fov", "0.0"},
    {"guiScale", "0"},
}};

// Length of the Unicode white space (White_Space property) at the start of the text, read as
// UTF-8; bytes of another encoding are no white space.
std::size_t leading_white_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) {
      i += 1;
      continue;
    }
    auto rest = s.substr(i);
    auto starts = [&](std::string_view seq) { return rest.starts_with(seq); };
    if (starts("\xC2\x85") || starts("\xC2\xA0")) {
      i += 2;
      continue;
    }
    if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") || starts("\xE2\x80\xAF") ||
        starts("\xE2\x81\x9F") || starts("\xE3\x80\x80")) {
      i += 3;
      continue;
    }
    // U+2000 to U+200A: E2 80 80 .. E2 80 8A
    if (rest.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
        static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8A) {
      i += 3;
      continue;
    }
    break;
  }
  return i;
}

}  // namespace

const std::span<const OptionPair> PVP_OPTIONS{kPvp};
const std::span<const OptionPair> BOOST_OPTIONS{kBoost};
const std::span<const OptionPair> DEFAULT_OPTIONS{kDefault};

void set_option_line(std::string& text, std::string_view key, std::string_view value) {
  std::string prefix = std::string(key) + ":";
  std::string out;
  out.reserve(text.size() + 32);
  bool found = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (lf != std::string_view::npos) {
      rest.remove_prefix(lf + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
    } else {
      rest = {};
    }
    if (line.substr(leading_white_space(line)).starts_with(prefix)) {
      out += prefix;
      out += value;
      found = true;
    } else {
      out += line;
    }
    out += '\n';
  }
  if (!found) {
    out += prefix;
    out += value;
    out += '\n';
  }
  text = std::move(out);
}

Result<std::filesystem::path> option_file_write_target(const std::filesystem::path& file) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(file, ec);
  if (ec || st.type() != std::filesystem::file_type::symlink) return file;
  auto target = std::filesystem::canonical(file, ec);
  if (ec) return fail(AppError::io(ec, file));
  return target;
}

Result<bool> apply_option_preset(const std::filesystem::path& instance_dir, std::span<const OptionPair> preset,
                                 bool only_if_present) {
  auto file = instance_dir / "options.txt";
  // The bytes as they are: the game of older versions writes its own code page (umlauts in
  // Windows-1252), and every line no pair touches goes back unchanged.
  std::string text;
  if (entry_present(file)) {
    auto bytes = read_file(file);
    if (!bytes) return fail(bytes.error());
    text = std::move(*bytes);
  } else if (only_if_present) {
    return false;
  }
  for (const auto& [k, v] : preset) set_option_line(text, k, v);
  auto target = option_file_write_target(file);
  if (!target) return fail(target.error());
  if (auto ok = write_file_atomic(*target, text); !ok) return fail(ok.error());
  return true;
}

}  // namespace quarn
