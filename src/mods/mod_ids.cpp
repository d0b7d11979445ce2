#include "mods/mod_ids.hpp"

#include <algorithm>
#include <optional>

#include "core/json.hpp"

namespace quarn {

namespace {

bool is_declared_id(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

void add_id(std::vector<std::string>& ids, std::string_view id) {
  if (!is_declared_id(id)) return;
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
}

// The entry's text, when it is there and small enough to be metadata.
std::optional<std::string> small_entry(zip::Archive& jar, std::string_view name) {
  auto index = jar.find(name);
  if (!index || jar.entry(*index).uncompressed_size > kModMetadataMaxBytes) return std::nullopt;
  auto data = jar.read(*index);
  if (!data) return std::nullopt;
  return std::move(*data);
}

std::optional<Json> json_entry(zip::Archive& jar, std::string_view name) {
  auto text = small_entry(jar, name);
  if (!text) return std::nullopt;
  // Mod authors' files: a byte-order mark or a repeated key does not make the id unreadable.
  auto parsed = parse_json_with_repeats(*text, ParseOptions{.allow_bom = true});
  if (!parsed || !parsed->value.is_object()) return std::nullopt;
  return std::move(parsed->value);
}

std::optional<std::string_view> string_at(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

// ---- the little of TOML that finds [[mods]] tables and their modId ----

bool is_toml_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim_toml(std::string_view s) {
  while (!s.empty() && is_toml_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_toml_space(s.back())) s.remove_suffix(1);
  return s;
}

// What carries over from one line to the next: an open multi-line string, open brackets.
struct TomlState {
  std::string_view open_string;  // "\"\"\"" or "'''" while a multi-line string is open
  int depth = 0;                 // open [ and { of a value
};

// Moves over the rest of a line that holds values: strings are skipped, brackets counted, a
// comment ends the line.
void scan_values(std::string_view line, TomlState& state) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '#') return;
    if (c == '"' || c == '\'') {
      std::string_view triple = c == '"' ? "\"\"\"" : "'''";
      if (line.substr(i, 3) == triple) {
        auto close = line.find(triple, i + 3);
        if (close == std::string_view::npos) {
          state.open_string = triple;
          return;
        }
        i = close + 3;
        continue;
      }
      std::size_t j = i + 1;
      while (j < line.size() && line[j] != c) j += (c == '"' && line[j] == '\\') ? 2 : 1;
      i = j + 1;
      continue;
    }
    if (c == '[' || c == '{') ++state.depth;
    if ((c == ']' || c == '}') && state.depth > 0) --state.depth;
    ++i;
  }
}

// The one-line string value at the start of `text` ("..." or '...'), without its quotes.
std::optional<std::string> toml_string(std::string_view text) {
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) return std::nullopt;
  char quote = text.front();
  if (text.substr(0, 3) == std::string(3, quote)) return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == quote) return out;
    if (quote == '"' && c == '\\') return std::nullopt;  // no mod id needs an escape
    out += c;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> mods_toml_ids(std::string_view text) {
  std::vector<std::string> ids;
  // Editors on Windows save with a byte-order mark; the loaders read the file all the same.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  TomlState state;
  bool in_mods = false;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    if (!state.open_string.empty()) {
      auto close = line.find(state.open_string);
      if (close == std::string_view::npos) continue;
      line = line.substr(close + state.open_string.size());
      state.open_string = {};
      scan_values(line, state);
      continue;
    }
    auto body = trim_toml(line);
    if (state.depth == 0 && body.starts_with('[')) {
      // A table header: [[mods]] opens a mod's table, any other header ends it.
      if (auto hash = body.find('#'); hash != std::string_view::npos) body = trim_toml(body.substr(0, hash));
      in_mods = false;
      if (body.starts_with("[[") && body.ends_with("]]"))
        in_mods = trim_toml(body.substr(2, body.size() - 4)) == "mods";
      continue;
    }
    if (state.depth == 0 && in_mods) {
      auto eq = body.find('=');
      if (eq != std::string_view::npos) {
        auto key = trim_toml(body.substr(0, eq));
        if (key == "modId" || key == "\"modId\"" || key == "'modId'") {
          if (auto id = toml_string(trim_toml(body.substr(eq + 1)))) add_id(ids, *id);
        }
      }
    }
    scan_values(body, state);
  }
  return ids;
}

std::vector<std::string> declared_mod_ids(zip::Archive& jar) {
  std::vector<std::string> ids;
  if (auto fabric = json_entry(jar, "fabric.mod.json"))
    if (auto id = string_at(*fabric, "id")) add_id(ids, *id);
  if (auto quilt = json_entry(jar, "quilt.mod.json")) {
    auto loader = quilt->find("quilt_loader");
    if (loader != quilt->end() && loader->is_object())
      if (auto id = string_at(*loader, "id")) add_id(ids, *id);
  }
  for (std::string_view name : {"META-INF/mods.toml", "META-INF/neoforge.mods.toml"})
    if (auto text = small_entry(jar, name))
      for (const auto& id : mods_toml_ids(*text)) add_id(ids, id);
  return ids;
}

std::vector<std::string> declared_mod_ids(const std::filesystem::path& jar) {
  auto archive = zip::Archive::open_file(jar);
  if (!archive) return {};
  return declared_mod_ids(*archive);
}

}  // namespace quarn
