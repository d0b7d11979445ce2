#include "auth/store/accounts_file.hpp"

#include <array>

namespace quarn {

namespace {

JsonResult<AccountsFileEntry> read_entry(const Json& v) {
  AccountsFileEntry e;
  RecordReader r(v, "Account");
  r.required("uuid", e.account.uuid, as_string())
      .required("username", e.account.username, as_string())
      .optional("mc_access_token", e.mc_access_token, as_string())
      .required<Instant>("mc_expires_at", e.account.mc_expires_at, json_instant)
      .optional("ms_refresh_token", e.ms_refresh_token, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return e;
}

constexpr std::array<std::string_view, 2> kTokenKeys = {"mc_access_token", "ms_refresh_token"};

void remove_token_keys(Json& v) {
  if (v.is_object()) {
    for (auto key : kTokenKeys) v.erase(std::string(key));
    for (auto& [k, child] : v.items()) remove_token_keys(child);
  } else if (v.is_array()) {
    for (auto& child : v) remove_token_keys(child);
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text scan for files that are not JSON: `"<token key>" : "<value>"` becomes `"<token key>": ""`,
// an unterminated value is cut off at the end of the text.
std::string blank_token_values(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t best = std::string_view::npos, best_len = 0;
    for (auto key : kTokenKeys) {
      std::string quoted = "\"" + std::string(key) + "\"";
      auto at = text.find(quoted, pos);
      if (at < best) best = at, best_len = quoted.size();
    }
    if (best == std::string_view::npos) break;
    std::size_t p = best + best_len;
    out.append(text.substr(pos, p - pos));
    std::size_t q = p;
    while (q < text.size() && is_space(text[q])) ++q;
    if (q < text.size() && text[q] == ':') {
      ++q;
      while (q < text.size() && is_space(text[q])) ++q;
      if (q < text.size() && text[q] == '"') {
        ++q;
        while (q < text.size() && text[q] != '"') q += text[q] == '\\' ? 2 : 1;
        out += ": \"\"";
        pos = std::min(q + 1, text.size());
        continue;
      }
    }
    pos = p;
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace

JsonResult<AccountsFile> parse_accounts_file(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  AccountsFile f;
  RecordReader r(*doc, "AccountStore");
  r.required<std::vector<AccountsFileEntry>>("accounts", f.accounts, json_list<AccountsFileEntry>(read_entry))
      .optional("active_uuid", f.active_uuid, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return f;
}

std::string format_accounts_file(const AccountStore& store) {
  Json list = Json::array();
  for (const auto& a : store.accounts) list.push_back(account_info_to_json(a));
  Json j = Json::object();
  j["accounts"] = std::move(list);
  j["active_uuid"] = store.active_uuid ? Json(*store.active_uuid) : Json(nullptr);
  return to_pretty(j);
}

std::string strip_account_tokens(std::string_view text) {
  if (auto doc = parse_json(text, ParseOptions{.allow_bom = true})) {
    remove_token_keys(*doc);
    return to_pretty(*doc);
  }
  return blank_token_values(text);
}

}  // namespace quarn
