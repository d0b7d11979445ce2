#include <windows.h>
#include <wincred.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/credentials.hpp"

namespace quarn::platform {

namespace {

// One generic credential holds at most CRED_MAX_CREDENTIAL_BLOB_SIZE (2,560) bytes; a Microsoft
// refresh token can be longer. A longer secret is split: the first part stays in the main entry,
// which records the number of parts in its comment ("QuarnLauncher parts: <n>"; Wine keeps no
// credential attributes), the rest go to "<target>#1", "#2", ...
// The Windows SDK's CRED_MAX_CREDENTIAL_BLOB_SIZE; MinGW's header gives the older 512.
constexpr DWORD kPartBytes = 5 * 512;
constexpr std::wstring_view kPartsComment = L"QuarnLauncher parts: ";

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::wstring target_name(std::string_view service, std::string_view name) {
  return widen(std::string(service) + ":" + std::string(name));
}

std::wstring part_name(const std::wstring& target, std::size_t index) { return target + L"#" + std::to_wstring(index); }

AppError last_error(std::string_view what) {
  DWORD code = GetLastError();
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text ? text : "";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = fmt::format("error {}", code);
  return AppError::keyring(fmt::format("{}: {}", what, message));
}

struct CredHolder {
  PCREDENTIALW cred = nullptr;
  ~CredHolder() {
    if (cred) CredFree(cred);
  }
};

// Reads one entry's blob; none when it does not exist.
Result<std::optional<std::string>> read_blob(const std::wstring& target, std::size_t* parts) {
  CredHolder h;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &h.cred)) {
    if (GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>{};
    return fail(last_error("cannot read a credential"));
  }
  if (parts) {
    *parts = 1;
    std::wstring_view comment = h.cred->Comment ? h.cred->Comment : L"";
    if (comment.starts_with(kPartsComment)) {
      std::size_t n = 0;
      for (wchar_t c : comment.substr(kPartsComment.size())) {
        if (c < L'0' || c > L'9' || n > 100000) break;
        n = n * 10 + static_cast<std::size_t>(c - L'0');
      }
      if (n > 1) *parts = n;
    }
  }
  std::string blob(reinterpret_cast<const char*>(h.cred->CredentialBlob), h.cred->CredentialBlobSize);
  SecureZeroMemory(h.cred->CredentialBlob, h.cred->CredentialBlobSize);
  return std::optional<std::string>(std::move(blob));
}

Status write_blob(const std::wstring& target, std::string_view user, std::string_view blob,
                  std::optional<DWORD> parts) {
  std::wstring user_w = widen(user);
  std::wstring comment = std::wstring(kPartsComment) + std::to_wstring(parts.value_or(1));

  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = const_cast<wchar_t*>(target.c_str());
  cred.UserName = user_w.data();
  cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
  cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(blob.data()));
  // Always set: Wine keeps the comment of the entry it replaces when the new one has none.
  cred.Comment = comment.data();
  if (!CredWriteW(&cred, 0)) return fail(last_error("cannot write a credential"));
  return {};
}

Status delete_one(const std::wstring& target) {
  if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND)
    return fail(last_error("cannot delete a credential"));
  return {};
}

// Removes parts from `from` on, up to the first one that is missing.
Status delete_parts_from(const std::wstring& target, std::size_t from) {
  for (std::size_t i = from;; ++i) {
    auto name = part_name(target, i);
    CredHolder h;
    if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &h.cred)) {
      if (GetLastError() == ERROR_NOT_FOUND) return {};
      return fail(last_error("cannot read a credential"));
    }
    if (auto r = delete_one(name); !r) return r;
  }
}

}  // namespace

Result<std::optional<std::string>> read_credential(std::string_view service, std::string_view name) {
  auto target = target_name(service, name);
  std::size_t parts = 1;
  auto first = read_blob(target, &parts);
  if (!first || !*first) return first;
  std::string secret = std::move(**first);
  for (std::size_t i = 1; i < parts; ++i) {
    auto part = read_blob(part_name(target, i), nullptr);
    if (!part) return fail(part.error());
    if (!*part) return fail(AppError::keyring("a part of a stored secret is missing"));
    secret += **part;
  }
  return std::optional<std::string>(std::move(secret));
}

Status write_credential(std::string_view service, std::string_view name, std::string_view secret) {
  auto target = target_name(service, name);
  std::size_t parts = secret.empty() ? 1 : (secret.size() + kPartBytes - 1) / kPartBytes;
  // The further parts first, so that a reader never finds a main entry that points at parts
  // not yet written.
  for (std::size_t i = 1; i < parts; ++i) {
    auto chunk = secret.substr(i * kPartBytes, kPartBytes);
    if (auto r = write_blob(part_name(target, i), name, chunk, std::nullopt); !r) return r;
  }
  auto head = secret.substr(0, kPartBytes);
  if (auto r =
          write_blob(target, name, head, parts > 1 ? std::optional<DWORD>(static_cast<DWORD>(parts)) : std::nullopt);
      !r)
    return r;
  return delete_parts_from(target, parts);
}

Status delete_credential(std::string_view service, std::string_view name) {
  auto target = target_name(service, name);
  if (auto r = delete_one(target); !r) return r;
  return delete_parts_from(target, 1);
}

}  // namespace quarn::platform
