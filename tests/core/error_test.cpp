#include <gtest/gtest.h>

#include <cerrno>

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

// The cause beside the display text: given where the failure was met, or implied by the case.
TEST(AppError, CausesAreStableNamesWithTheirFacts) {
  using Json = nlohmann::ordered_json;
  const std::pair<AppError, Json> cases[] = {
      {AppError::io(std::make_error_code(std::errc::not_a_directory), "/data/instances/a/mods"),
       {{"kind", "not_a_folder"}, {"path", "/data/instances/a/mods"}}},
      {AppError::io(std::make_error_code(std::errc::permission_denied)), {{"kind", "access_denied"}}},
      {AppError::io(std::make_error_code(std::errc::no_space_on_device)), {{"kind", "disk_full"}}},
      {AppError::io(std::make_error_code(std::errc::no_such_file_or_directory), "x"),
       {{"kind", "file_not_found"}, {"path", "x"}}},
      {AppError::io(std::make_error_code(std::errc::io_error)), {{"kind", "file_failed"}, {"code", EIO}}},
      {AppError::io_message("background task failed"), {{"kind", "file_failed"}}},
      {AppError::request_failed(Cause::HttpStatus, "t", "https://Maven.Example.org:8443/a/b.jar?x=1#f", 404),
       {{"kind", "http_status"}, {"host", "maven.example.org:8443"}, {"status", 404}, {"path", "/a/b.jar"}}},
      {AppError::http("boom"), {{"kind", "network_failed"}}},
      {AppError::json("bad"), {{"kind", "data_unreadable"}}},
      {AppError::zip("bad"), {{"kind", "archive_unreadable"}}},
      {AppError::no_account(), {{"kind", "no_account"}}},
      {AppError::auth_expired(), {{"kind", "sign_in_expired"}}},
      {AppError::instance_not_found("abc"), {{"kind", "instance_not_found"}, {"subject", "abc"}}},
      {AppError::version_not_found("1.99"), {{"kind", "version_not_found"}, {"subject", "1.99"}}},
      {AppError::hash_mismatch("/data/a.jar"), {{"kind", "download_corrupt"}, {"path", "/data/a.jar"}}},
      {AppError::other(Cause::AlreadyRunning, "instance is already running: a", "a"),
       {{"kind", "already_running"}, {"subject", "a"}}},
      {AppError::other("FPS-Boost braucht einen Mod-Loader."), {{"kind", "other"}}},
  };
  for (const auto& [error, json] : cases) EXPECT_EQ(failure_to_json(error), json) << display_app_error(error);

  // The cause never changes what the error says.
  EXPECT_EQ(display_app_error(AppError::io(std::make_error_code(std::errc::not_a_directory), "/x")),
            display_app_error(AppError::io(std::make_error_code(std::errc::not_a_directory))));
  EXPECT_EQ(display_app_error(AppError::other(Cause::AlreadyRunning, "instance is already running: a", "a")),
            "instance is already running: a");
  EXPECT_EQ(item_failures_to_json({{"sodium", AppError::http("x")}}).dump(),
            R"([{"item":"sodium","failure":{"kind":"network_failed"}}])");
}

// A failure wrapped with where it was met keeps what really failed: the page still words the inner
// cause with its facts, and the text says both.
TEST(AppError, WrappingKeepsTheInnerCauseAndFacts) {
  using Json = nlohmann::ordered_json;
  AppError disk = AppError::io(std::make_error_code(std::errc::no_space_on_device), "/data/libraries/x.jar");
  AppError wrapped = AppError::within("installer payload", disk);
  EXPECT_EQ(display_app_error(wrapped), "installer payload: io: No space left on device (os error 28)");
  EXPECT_EQ(failure_to_json(wrapped), (Json{{"kind", "disk_full"}, {"path", "/data/libraries/x.jar"}}));

  // The kinds whose fact lives in their text keep it as a field once wrapped.
  EXPECT_EQ(failure_to_json(AppError::within("data extract", AppError::hash_mismatch("/d/a.jar"))),
            (Json{{"kind", "download_corrupt"}, {"path", "/d/a.jar"}}));
  EXPECT_EQ(failure_to_json(AppError::within("x", AppError::instance_not_found("3f1c"))),
            (Json{{"kind", "instance_not_found"}, {"subject", "3f1c"}}));
  // An error code of a file failure stays.
  EXPECT_EQ(failure_to_json(AppError::within("x", AppError::io(std::make_error_code(std::errc::io_error)))),
            (Json{{"kind", "file_failed"}, {"code", EIO}}));

  AppError reworded = AppError::reworded("installer missing install_profile.json", disk);
  EXPECT_EQ(display_app_error(reworded), "installer missing install_profile.json");
  EXPECT_EQ(failure_cause(reworded), Cause::DiskFull);

  AppError pack = AppError::with_cause(Cause::PackInvalid, "mrpack: no downloads for mods/a.jar", "mods/a.jar");
  EXPECT_EQ(display_app_error(pack), "mrpack: no downloads for mods/a.jar");
  EXPECT_EQ(failure_to_json(pack), (Json{{"kind", "pack_invalid"}, {"path", "mods/a.jar"}}));
}
