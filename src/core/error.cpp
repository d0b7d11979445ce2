#include "core/error.hpp"

#include <fmt/format.h>

namespace quarn {

AppError AppError::io(std::error_code ec) { return {ErrorKind::Io, {}, ec}; }
AppError AppError::io_message(std::string message) { return {ErrorKind::Io, std::move(message), {}}; }
AppError AppError::http(std::string message) { return {ErrorKind::Http, std::move(message), {}}; }
AppError AppError::json(std::string message) { return {ErrorKind::Json, std::move(message), {}}; }
AppError AppError::zip(std::string message) { return {ErrorKind::Zip, std::move(message), {}}; }
AppError AppError::keyring(std::string message) { return {ErrorKind::Keyring, std::move(message), {}}; }
AppError AppError::auth(std::string text) { return {ErrorKind::Auth, std::move(text), {}}; }
AppError AppError::auth_pending() { return {ErrorKind::AuthPending, {}, {}}; }
AppError AppError::auth_declined() { return {ErrorKind::AuthDeclined, {}, {}}; }
AppError AppError::auth_expired() { return {ErrorKind::AuthExpired, {}, {}}; }
AppError AppError::no_account() { return {ErrorKind::NoAccount, {}, {}}; }
AppError AppError::instance_not_found(std::string id) { return {ErrorKind::InstanceNotFound, std::move(id), {}}; }
AppError AppError::version_not_found(std::string id) { return {ErrorKind::VersionNotFound, std::move(id), {}}; }
AppError AppError::no_java() { return {ErrorKind::NoJava, {}, {}}; }
AppError AppError::hash_mismatch(std::string file) { return {ErrorKind::HashMismatch, std::move(file), {}}; }
AppError AppError::other(std::string text) { return {ErrorKind::Other, std::move(text), {}}; }
AppError AppError::other(Cause cause, std::string text, std::string subject) {
  AppError e = other(std::move(text));
  e.cause = cause;
  e.subject = std::move(subject);
  return e;
}

AppError AppError::background_task_failed() { return io_message("background task failed"); }

namespace {

std::string io_text(const AppError& e) {
  if (!e.text.empty()) return e.text;
  // Match the platform's wording: "<message> (os error N)".
  return fmt::format("{} (os error {})", e.io_code.message(), e.io_code.value());
}

// A text in double quotes with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string display_app_error(const AppError& e) {
  switch (e.kind) {
    case ErrorKind::Io:
      return "io: " + io_text(e);
    case ErrorKind::Http:
      return "http: " + e.text;
    case ErrorKind::Json:
      return "json: " + e.text;
    case ErrorKind::Zip:
      return "zip: " + e.text;
    case ErrorKind::Keyring:
      return "keyring: " + e.text;
    case ErrorKind::Auth:
      return "auth: " + e.text;
    case ErrorKind::AuthPending:
      return "auth pending";
    case ErrorKind::AuthDeclined:
      return "auth declined";
    case ErrorKind::AuthExpired:
      return "auth expired";
    case ErrorKind::NoAccount:
      return "no account selected";
    case ErrorKind::InstanceNotFound:
      return "instance not found: " + e.text;
    case ErrorKind::VersionNotFound:
      return "version not found: " + e.text;
    case ErrorKind::NoJava:
      return "no compatible java found";
    case ErrorKind::HashMismatch:
      return "hash mismatch for " + e.text;
    case ErrorKind::Other:
      return e.text;
  }
  return e.text;
}

nlohmann::json app_error_to_json(const AppError& e) { return display_app_error(e); }

namespace {

// The class of a file failure, as the platform's code compares to the portable conditions.
Cause io_cause(const std::error_code& ec) {
  if (!ec) return Cause::FileFailed;
  using std::errc;
  if (ec == errc::no_such_file_or_directory) return Cause::FileNotFound;
  if (ec == errc::permission_denied || ec == errc::operation_not_permitted) return Cause::AccessDenied;
  if (ec == errc::no_space_on_device) return Cause::DiskFull;
  if (ec == errc::not_a_directory) return Cause::NotAFolder;
  if (ec == errc::is_a_directory) return Cause::IsAFolder;
  if (ec == errc::file_exists || ec == errc::directory_not_empty) return Cause::FileExists;
  if (ec == errc::read_only_file_system) return Cause::ReadOnly;
  if (ec == errc::device_or_resource_busy || ec == errc::text_file_busy) return Cause::FileInUse;
  if (ec == errc::filename_too_long) return Cause::NameTooLong;
  return Cause::FileFailed;
}

}  // namespace

Cause failure_cause(const AppError& e) {
  if (e.cause != Cause::Unspecified) return e.cause;
  switch (e.kind) {
    case ErrorKind::Io:
      return io_cause(e.io_code);
    case ErrorKind::Http:
      return Cause::NetworkFailed;
    case ErrorKind::Json:
      return Cause::DataUnreadable;
    case ErrorKind::Zip:
      return Cause::ArchiveUnreadable;
    case ErrorKind::Keyring:
      return Cause::KeyringFailed;
    case ErrorKind::Auth:
      return Cause::SignInFailed;
    case ErrorKind::AuthPending:
      return Cause::SignInPending;
    case ErrorKind::AuthDeclined:
      return Cause::SignInDeclined;
    case ErrorKind::AuthExpired:
      return Cause::SignInExpired;
    case ErrorKind::NoAccount:
      return Cause::NoAccount;
    case ErrorKind::InstanceNotFound:
      return Cause::InstanceNotFound;
    case ErrorKind::VersionNotFound:
      return Cause::VersionNotFound;
    case ErrorKind::NoJava:
      return Cause::NoJava;
    case ErrorKind::HashMismatch:
      return Cause::DownloadCorrupt;
    case ErrorKind::Other:
      return Cause::Other;
  }
  return Cause::Other;
}

std::string_view cause_name(Cause cause) {
  switch (cause) {
    case Cause::Unspecified:
      return "unspecified";
    case Cause::HostUnknown:
      return "host_unknown";
    case Cause::ConnectionRefused:
      return "connection_refused";
    case Cause::Unreachable:
      return "unreachable";
    case Cause::TimedOut:
      return "timed_out";
    case Cause::SecureConnectionFailed:
      return "secure_connection_failed";
    case Cause::ConnectionLost:
      return "connection_lost";
    case Cause::HttpStatus:
      return "http_status";
    case Cause::AnswerUnreadable:
      return "answer_unreadable";
    case Cause::AnswerTooLarge:
      return "answer_too_large";
    case Cause::TooManyRedirects:
      return "too_many_redirects";
    case Cause::AddressRefused:
      return "address_refused";
    case Cause::NetworkFailed:
      return "network_failed";
    case Cause::NotConfigured:
      return "not_configured";
    case Cause::FileNotFound:
      return "file_not_found";
    case Cause::AccessDenied:
      return "access_denied";
    case Cause::DiskFull:
      return "disk_full";
    case Cause::NotAFolder:
      return "not_a_folder";
    case Cause::IsAFolder:
      return "is_a_folder";
    case Cause::FileExists:
      return "file_exists";
    case Cause::ReadOnly:
      return "read_only";
    case Cause::FileInUse:
      return "file_in_use";
    case Cause::NameTooLong:
      return "name_too_long";
    case Cause::FileFailed:
      return "file_failed";
    case Cause::DataUnreadable:
      return "data_unreadable";
    case Cause::ArchiveUnreadable:
      return "archive_unreadable";
    case Cause::DownloadCorrupt:
      return "download_corrupt";
    case Cause::UnsafePath:
      return "unsafe_path";
    case Cause::NoAccount:
      return "no_account";
    case Cause::SignInPending:
      return "sign_in_pending";
    case Cause::SignInDeclined:
      return "sign_in_declined";
    case Cause::SignInExpired:
      return "sign_in_expired";
    case Cause::SignInFailed:
      return "sign_in_failed";
    case Cause::SignInNeeded:
      return "sign_in_needed";
    case Cause::KeyringUnreachable:
      return "keyring_unreachable";
    case Cause::KeyringFailed:
      return "keyring_failed";
    case Cause::InstanceNotFound:
      return "instance_not_found";
    case Cause::VersionNotFound:
      return "version_not_found";
    case Cause::NoJava:
      return "no_java";
    case Cause::AlreadyRunning:
      return "already_running";
    case Cause::ProgramNotStarted:
      return "program_not_started";
    case Cause::UnknownCommand:
      return "unknown_command";
    case Cause::BadArgument:
      return "bad_argument";
    case Cause::Other:
      return "other";
  }
  return "other";
}

nlohmann::ordered_json failure_to_json(const AppError& e) {
  const Cause cause = failure_cause(e);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["kind"] = cause_name(cause);
  if (!e.host.empty()) out["host"] = e.host;
  if (e.status != 0) out["status"] = e.status;
  // The kinds that carry their text's detail as a field.
  std::string path = e.path;
  std::string subject = e.subject;
  if (cause == Cause::DownloadCorrupt && path.empty() && e.kind == ErrorKind::HashMismatch) path = e.text;
  if ((cause == Cause::InstanceNotFound || cause == Cause::VersionNotFound) && subject.empty() &&
      e.cause == Cause::Unspecified)
    subject = e.text;
  if (!path.empty()) out["path"] = path;
  if (!subject.empty()) out["subject"] = subject;
  if (cause == Cause::FileFailed && e.io_code) out["code"] = e.io_code.value();
  return out;
}

std::string debug_app_error(const AppError& e) {
  switch (e.kind) {
    case ErrorKind::Io:
      if (!e.text.empty()) return fmt::format("Io(Custom {{ error: {} }})", quoted(e.text));
      return fmt::format("Io(Os {{ code: {}, message: {} }})", e.io_code.value(), quoted(e.io_code.message()));
    case ErrorKind::Http:
      return "Http(" + quoted(e.text) + ")";
    case ErrorKind::Json:
      return "Json(" + quoted(e.text) + ")";
    case ErrorKind::Zip:
      return "Zip(" + quoted(e.text) + ")";
    case ErrorKind::Keyring:
      return "Keyring(" + quoted(e.text) + ")";
    case ErrorKind::Auth:
      return "Auth(" + quoted(e.text) + ")";
    case ErrorKind::AuthPending:
      return "AuthPending";
    case ErrorKind::AuthDeclined:
      return "AuthDeclined";
    case ErrorKind::AuthExpired:
      return "AuthExpired";
    case ErrorKind::NoAccount:
      return "NoAccount";
    case ErrorKind::InstanceNotFound:
      return "InstanceNotFound(" + quoted(e.text) + ")";
    case ErrorKind::VersionNotFound:
      return "VersionNotFound(" + quoted(e.text) + ")";
    case ErrorKind::NoJava:
      return "NoJava";
    case ErrorKind::HashMismatch:
      return "HashMismatch { file: " + quoted(e.text) + " }";
    case ErrorKind::Other:
      return "Other(" + quoted(e.text) + ")";
  }
  return "Other";
}

nlohmann::ordered_json item_failures_to_json(const std::vector<ItemFailure>& failures) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& f : failures) list.push_back({{"item", f.item}, {"failure", failure_to_json(f.error)}});
  return list;
}

AppError naming_file(AppError e, std::string_view name) {
  if (e.kind != ErrorKind::Io || name.empty()) return e;
  // The text takes the system's code's place in the display only: the cause still comes from it.
  e.text = fmt::format("{}: {}", name, io_text(e));
  return e;
}

}  // namespace quarn
