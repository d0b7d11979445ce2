#pragma once
// The launcher's one failure type. Every fallible operation returns Result<T>; a failing
// command replies with the display text, a failed start-up prints the diagnostic form.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// Why an operation failed, as a stable name that the page turns into German words (the names and
// their fields are listed in docs/architecture.md). A name says the cause, never the library
// that met it, and is never given to another cause. `Unspecified` leaves it to the error's
// ErrorKind (see failure_cause).
enum class Cause : std::uint8_t {
  Unspecified,
  // A service: `host` names it as the launcher asked for it (before any origin override),
  // `path` is the request's path.
  HostUnknown,             // its name did not resolve
  ConnectionRefused,       // nothing answers at its address
  Unreachable,             // no route to it, or the connection could not be made
  TimedOut,                // no connection or no answer in time
  SecureConnectionFailed,  // the secure connection (its certificate) was refused
  ConnectionLost,          // the answer broke off
  HttpStatus,              // it answered with an error status (`status`)
  AnswerUnreadable,        // its document could not be read
  AnswerTooLarge,          // its answer passed the size limit
  TooManyRedirects,
  AddressRefused,  // an address the launcher does not fetch (not https, not a URL)
  NetworkFailed,   // any other failed request
  NotConfigured,   // `subject`: the key of launcher-config.json that the work needs
  // A file: `path` names it where the operation knows it.
  FileNotFound,
  AccessDenied,
  DiskFull,
  NotAFolder,
  IsAFolder,
  FileExists,
  ReadOnly,
  FileInUse,
  NameTooLong,
  FileFailed,  // any other file failure (`code`: the system's error number, when there is one)
  // Data.
  DataUnreadable,     // a document of the launcher's own that does not parse
  ArchiveUnreadable,  // a ZIP archive or jar
  DownloadCorrupt,    // `path`: a download whose digest did not match
  UnsafePath,         // `path`: a name from outside that would leave its folder
  // Accounts.
  NoAccount,
  SignInPending,
  SignInDeclined,
  SignInExpired,
  SignInFailed,
  SignInNeeded,  // a stored account whose tokens are gone: its player must sign in again
  KeyringUnreachable,
  KeyringFailed,
  // The game.
  InstanceNotFound,  // `subject`: the id
  VersionNotFound,   // `subject`: the version
  NoJava,
  AlreadyRunning,  // `subject`: the instance id
  // The system.
  ProgramNotStarted,  // `subject`: the program the launcher hands work to (the file manager)
  // The command layer.
  UnknownCommand,  // `subject`: the command's name
  BadArgument,     // `subject`: the command's name
  Other,           // only the text says what happened
};

// The wrapped payload of the five "component" cases keeps the component's own text; for Io the
// platform error code is kept whole so the text is produced when the error is shown.
struct AppError {
  ErrorKind kind = ErrorKind::Other;
  std::string text;         // Http/Json/Zip/Keyring message, Auth/Other text, ids, HashMismatch file
  std::error_code io_code;  // Io only (may be empty when `text` carries a custom message)
  // Why, for the page; none of these change the display text.
  Cause cause = Cause::Unspecified;
  std::string host;     // a service's host ("api.modrinth.com", ":port" when not the default)
  int status = 0;       // an HTTP status
  std::string path;     // a request's path, or a file's path (UTF-8)
  std::string subject;  // what else the cause names: an id, a key, a command

  static AppError io(std::error_code ec);
  static AppError io(std::error_code ec, const std::filesystem::path& file);  // core/paths.cpp
  static AppError io_message(std::string message);                            // an Io failure that has no errno
  static AppError io_message(Cause cause, std::string message, const std::filesystem::path& file);  // core/paths.cpp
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
  static AppError other(Cause cause, std::string text, std::string subject = {});
  // A failed request to `url` (the address as the launcher asked for it): Http with `message`
  // (core/http.cpp).
  static AppError request_failed(Cause cause, std::string message, std::string_view url, int status = 0);

  // The blocking pool could not deliver a job's result.
  static AppError background_task_failed();

  bool operator==(const AppError&) const = default;
};

// One entry of a list of failures that a result reports beside its texts (a mod that could not
// be installed, a file that could not be moved): what failed, and why.
struct ItemFailure {
  std::string item;
  AppError error;

  bool operator==(const ItemFailure&) const = default;
};

template <class T>
using Result = std::expected<T, AppError>;
using Status = Result<void>;

std::string display_app_error(const AppError& e);
nlohmann::json app_error_to_json(const AppError& e);
// The cause, the given one or the one the error's kind (and, for Io, its code) implies.
Cause failure_cause(const AppError& e);
std::string_view cause_name(Cause cause);
// {"kind": <cause name>, and the fields the cause has: "host", "status", "path", "subject", "code"}.
nlohmann::ordered_json failure_to_json(const AppError& e);
// [{"item": <what failed>, "failure": <its cause>}, …], in the list's order.
nlohmann::ordered_json item_failures_to_json(const std::vector<ItemFailure>& failures);
std::string debug_app_error(const AppError& e);

// An Io failure that says which file of a whole it met (`name`: an archive's entry, a file of
// a list) before the system's reason: "io: <name>: <reason>", its cause and path kept. Any other
// failure, or an empty name, is returned as it is.
AppError naming_file(AppError e, std::string_view name);

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected<AppError>(std::move(e)); }

}  // namespace quarn
