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

}  // namespace quarn
