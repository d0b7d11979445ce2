#include <gtest/gtest.h>

#include "core/error.hpp"

using namespace quarn;

TEST(AppError, DisplayJsonAndDiagnosticForms) {
  struct Case {
    AppError error;
    std::string display;
    std::string debug;
  };
  const Case cases[] = {
      {AppError::io(std::make_error_code(std::errc::no_such_file_or_directory)),
       "io: No such file or directory (os error 2)", R"(Io(Os { code: 2, message: "No such file or directory" }))"},
      {AppError::http("boom"), "http: boom", R"(Http("boom"))"},
      {AppError::json("missing field `x`"), "json: missing field `x`", R"(Json("missing field `x`"))"},
      {AppError::zip("bad"), "zip: bad", R"(Zip("bad"))"},
      {AppError::keyring("locked"), "keyring: locked", R"(Keyring("locked"))"},
      {AppError::auth("nope"), "auth: nope", R"(Auth("nope"))"},
      {AppError::auth_pending(), "auth pending", "AuthPending"},
      {AppError::auth_declined(), "auth declined", "AuthDeclined"},
      {AppError::auth_expired(), "auth expired", "AuthExpired"},
      {AppError::no_account(), "no account selected", "NoAccount"},
      {AppError::instance_not_found("abc"), "instance not found: abc", R"(InstanceNotFound("abc"))"},
      {AppError::instance_not_found(""), "instance not found: ", R"(InstanceNotFound(""))"},
      {AppError::version_not_found("1.21.4"), "version not found: 1.21.4", R"(VersionNotFound("1.21.4"))"},
      {AppError::no_java(), "no compatible java found", "NoJava"},
      {AppError::hash_mismatch(R"(C:\x\"y".jar)"), R"(hash mismatch for C:\x\"y".jar)",
       R"(HashMismatch { file: "C:\\x\\\"y\".jar" })"},
      {AppError::other(""), "", R"(Other(""))"},
      {AppError::other("line\nbreak"), "line\nbreak", R"(Other("line\nbreak"))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_app_error(c.error), c.display);
    EXPECT_EQ(debug_app_error(c.error), c.debug);
    // The reply of a failing command is a JSON string holding exactly the display text.
    EXPECT_EQ(app_error_to_json(c.error), nlohmann::ordered_json(c.display));
  }
  EXPECT_EQ(app_error_to_json(AppError::no_account()).dump(), R"("no account selected")");
}
