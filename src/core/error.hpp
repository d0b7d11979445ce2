#pragma once
// The launcher's one failure type. Every fallible operation returns Result<T>; a failing
// command replies with the display text, a failed start-up prints the diagnostic form.

#include <expected>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace quarn {

enum class ErrorKind {
  Io,
  Http,
  Json,
  Zip,
  Keyring,
  Auth,
  AuthPending,
  AuthDeclined,
  AuthExpired,
  NoAccount,
  InstanceNotFound,
  VersionNotFound,
  NoJava,
  HashMismatch,
  Other,
};

// The wrapped payload of the five "component" cases keeps the component's own text; for Io the
// platform error code is kept whole so the text is produced when the error is shown.
struct AppError {
  ErrorKind kind = ErrorKind::Other;
  std::string text;         // Http/Json/Zip/Keyring message, Auth/Other text, ids, HashMismatch file
  std::error_code io_code;  // Io only (may be empty when `text` carries a custom message)

  static AppError io(std::error_code ec);
  static AppError io_message(std::string message);  // an Io failure that has no errno
  static AppError http(std::string message);
  static AppError json(std::string message);
  static AppError zip(std::string message);
  static AppError keyring(std::string message);
  static AppError auth(std::string text);
  static AppError auth_pending();
  static AppError auth_declined();
  static AppError auth_expired();
  static AppError no_account();
  static AppError instance_not_found(std::string id);
  static AppError version_not_found(std::string id);
  static AppError no_java();
  static AppError hash_mismatch(std::string file);
  static AppError other(std::string text);

  // The blocking pool could not deliver a job's result.
  static AppError background_task_failed();

  bool operator==(const AppError&) const = default;
};

template <class T>
using Result = std::expected<T, AppError>;
using Status = Result<void>;

std::string display_app_error(const AppError& e);
nlohmann::json app_error_to_json(const AppError& e);
std::string debug_app_error(const AppError& e);

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected<AppError>(std::move(e)); }

}  // namespace quarn
