#pragma once
// The game's options.txt: the one rule by which a single option line is set, and the three fixed
// presets the tuning commands force into the file.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace quarn {

using OptionPair = std::pair<std::string_view, std::string_view>;

extern const std::span<const OptionPair> PVP_OPTIONS;
extern const std::span<const OptionPair> BOOST_OPTIONS;
extern const std::span<const OptionPair> DEFAULT_OPTIONS;

// Replaces every line whose text after its leading white space starts with "<key>:" by
// "<key>:<value>", or appends that line when there is none. The result always ends with a line
// feed, and CR LF line ends become LF.
void set_option_line(std::string& text, std::string_view key, std::string_view value);

// Where a new options.txt goes so that it replaces the file atomically: the path itself, or, for
// a symbolic link (one options.txt shared by several instances), the file it leads to. A link that
// leads nowhere is an Io error and stays as it is. Blocking.
Result<std::filesystem::path> option_file_write_target(const std::filesystem::path& file);

// Reads "options.txt" of an instance folder (an absent file is empty text), sets every pair in
// order and writes the file back atomically; every line no pair sets keeps its bytes, whatever
// their encoding (only its line end becomes LF). A link in place of the file stays a link: its
// target is written (option_file_write_target). With `only_if_present` an absent file is left
// absent and false is returned. Blocking.
Result<bool> apply_option_preset(const std::filesystem::path& instance_dir, std::span<const OptionPair> preset,
                                 bool only_if_present = false);

}  // namespace quarn
