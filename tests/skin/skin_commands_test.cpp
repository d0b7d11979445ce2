// The three skin commands against loopback stand-ins of the session server and the Minecraft
// services: what they request, what they answer, and the order of their checks.

#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/app_state.hpp"
#include "auth/store/account_store.hpp"
#include "commands/dispatcher.hpp"
#include "core/time.hpp"
#include "core/base64.hpp"
#include "handlers/skin.hpp"
#include "support/auth/fake_auth_services.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"

namespace quarn {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;

constexpr const char* kUuid = "0123abcd-0123-4567-89ab-0123456789ab";
constexpr const char* kPathId = "0123abcd0123456789ab0123456789ab";

// A stand-in for the skins endpoint that reads the upload with a real multipart parser and keeps
// each part as the service sees it, in order.
struct UploadService {
  struct Upload {
    std::string authorization;
    std::string content_type;
    std::vector<httplib::MultipartFormData> parts;
  };

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex m;
  std::vector<Upload> uploads;

  UploadService() {
    server.Post(std::string(kSkinsPath),
                [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                  Upload upload{req.get_header_value("Authorization"), req.get_header_value("Content-Type"), {}};
                  read(
                      [&](const httplib::MultipartFormData& part) {
                        upload.parts.push_back(part);
                        return true;
                      },
                      [&](const char* data, std::size_t n) {
                        upload.parts.back().content.append(data, n);
                        return true;
                      });
                  std::lock_guard lk(m);
                  uploads.push_back(std::move(upload));
                  res.status = 200;
                });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~UploadService() {
    server.stop();
    thread.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// A data root whose session server and Minecraft services are the loopback fakes, with one
// stored account. With an upload service, the Minecraft services' origin is that one instead.
struct SkinWorld {
  test::TempDir dir;
  testing::FakeAuthServices services;
  std::filesystem::path root = dir / "QuarnLauncher";
  AppState state;

  explicit SkinWorld(const UploadService* uploads = nullptr) {
    std::filesystem::create_directories(root);
    Json config = services.launcher_config();
    config["origin_overrides"][std::string(kSessionServerOrigin)] = services.origin();
    if (uploads) config["origin_overrides"]["https://api.minecraftservices.com"] = uploads->origin();
    testing::write_launcher_config(root, config);
    auto made = test::run_task(AppState::create(root));
    if (!made) throw std::runtime_error(made.error());
    state = std::move(*made);
    add_account(Account{kUuid, "Steve", "mc-token-1", now_utc() + std::chrono::hours(1), "ms-refresh-1"});
    answer_upload(FakeResponse::text("", 200));
    answer_reset(FakeResponse::text("", 200));
  }

  void answer_upload(FakeResponse r) {
    services.server().route("POST", std::string(kSkinsPath), [r](const FakeRequest&) { return r; });
  }
  void answer_reset(FakeResponse r) {
    services.server().route("DELETE", std::string(kActiveSkinPath), [r](const FakeRequest&) { return r; });
  }

  void add_account(Account a) {
    test::run_task([](AppState s, Account a) -> Task<void> {
      auto accounts = co_await s.accounts->lock();
      accounts->upsert(std::move(a));
    }(state, std::move(a)));
  }

  std::string error_of(Status s) { return s ? "ok" : display_app_error(s.error()); }
};

std::string textures_property(const std::string& payload) {
  return Json{{"properties", Json::array({{{"name", "textures"}, {"value", encode_base64(payload)}}})}}.dump();
}

TEST(SkinCommands, CurrentSkinLookup) {
  SkinWorld w;
  std::string profile_path = std::string(kSessionProfilePath) + kPathId;
  w.services.server().route("GET", profile_path, [](const FakeRequest&) {
    return FakeResponse::json(Json::parse(textures_property(
        R"({"textures":{"SKIN":{"url":"http://textures.minecraft.net/texture/abc","metadata":{"model":"slim"}}}})")));
  });

  // The dashed and the plain form ask for the same profile, without authorization.
  for (const char* uuid : {kUuid, kPathId}) {
    auto skin = test::run_task(skin_current(uuid, w.state));
    ASSERT_TRUE(skin) << display_app_error(skin.error());
    ASSERT_TRUE(skin->has_value());
    EXPECT_EQ((*skin)->url, "http://textures.minecraft.net/texture/abc");
    EXPECT_EQ((*skin)->variant, "slim");
  }
  auto log = w.services.server().log();
  ASSERT_EQ(log.size(), 2u);
  for (const auto& r : log) {
    EXPECT_EQ(r.path, profile_path);
    EXPECT_EQ(r.query, "");
    EXPECT_FALSE(r.header("authorization"));
  }

  // Statuses outside 2xx answer null; a 2xx without a profile is a decoding failure.
  for (int status : {404, 204, 500}) {
    w.services.server().route("GET", profile_path,
                              [status](const FakeRequest&) { return FakeResponse::text("", status); });
    auto skin = test::run_task(skin_current(kUuid, w.state));
    if (status == 204) {
      ASSERT_FALSE(skin);
      EXPECT_EQ(display_app_error(skin.error()), "http: error decoding response body");
    } else {
      ASSERT_TRUE(skin) << status;
      EXPECT_FALSE(skin->has_value()) << status;
    }
  }

  // A uuid that is not 32 hex digits never reaches the path.
  w.services.server().reset_log();
  auto bad = test::run_task(skin_current("../../minecraft/profile/skins", w.state));
  ASSERT_FALSE(bad);
  EXPECT_EQ(display_app_error(bad.error()), "invalid player uuid: ../../minecraft/profile/skins");
  EXPECT_EQ(w.services.server().request_count(), 0u);
}

TEST(SkinCommands, UploadSendsTheMultipartFormWithTheAccountsToken) {
  UploadService service;
  SkinWorld w(&service);
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0@\0\0\0@\r\n--x", 29);
  auto ok = test::run_task(skin_upload(kUuid, "slim", encode_base64(png), w.state));
  ASSERT_TRUE(ok) << w.error_of(ok);
  // The variant goes out as it came; an empty image is an empty file part.
  ASSERT_TRUE(test::run_task(skin_upload(kUuid, "wide arms", "", w.state)));

  std::lock_guard lk(service.m);
  ASSERT_EQ(service.uploads.size(), 2u);
  const std::pair<std::string, std::string> expected[] = {{"slim", png}, {"wide arms", ""}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& u = service.uploads[i];
    EXPECT_EQ(u.authorization, "Bearer mc-token-1");
    EXPECT_EQ(u.content_type.rfind("multipart/form-data; boundary=", 0), 0u) << u.content_type;
    ASSERT_EQ(u.parts.size(), 2u);
    EXPECT_EQ(u.parts[0].name, "variant");
    EXPECT_EQ(u.parts[0].filename, "");
    EXPECT_EQ(u.parts[0].content_type, "");
    EXPECT_EQ(u.parts[0].content, expected[i].first);
    EXPECT_EQ(u.parts[1].name, "file");
    EXPECT_EQ(u.parts[1].filename, "skin.png");
    EXPECT_EQ(u.parts[1].content_type, "image/png");
    EXPECT_EQ(u.parts[1].content, expected[i].second);
  }
}

TEST(SkinCommands, UploadAndResetFailures) {
  SkinWorld w;
  // The account comes first: an unknown (or undashed) uuid fails before the image is read.
  EXPECT_EQ(w.error_of(test::run_task(skin_upload("ffffffff-0000-0000-0000-000000000000", "classic", "%%%", w.state))),
            "no account selected");
  EXPECT_EQ(w.error_of(test::run_task(skin_upload(kPathId, "classic", "", w.state))), "no account selected");
  EXPECT_EQ(w.error_of(test::run_task(skin_reset(kPathId, w.state))), "no account selected");
  EXPECT_EQ(w.error_of(test::run_task(skin_upload(kUuid, "classic", "data:image/png;base64,iVBORw0KGgo=", w.state))),
            "bad base64: Invalid symbol 58, offset 4.");
  EXPECT_EQ(w.services.count(kSkinsPath), 0u);

  w.answer_upload(FakeResponse::text("{\"errorMessage\":\"Bad skin\"}  ", 400));
  EXPECT_EQ(w.error_of(test::run_task(skin_upload(kUuid, "classic", "", w.state))),
            "Skin-Upload fehlgeschlagen (400 Bad Request): {\"errorMessage\":\"Bad skin\"}  ");
  w.answer_upload(FakeResponse::text("", 599));
  EXPECT_EQ(w.error_of(test::run_task(skin_upload(kUuid, "classic", "", w.state))),
            "Skin-Upload fehlgeschlagen (599 <unknown status code>): ");

  w.answer_reset(FakeResponse::text("nope \xff", 401));
  auto refused = test::run_task(skin_reset(kUuid, w.state));
  EXPECT_EQ(w.error_of(refused), "Skin-Reset fehlgeschlagen (401 Unauthorized): nope \xEF\xBF\xBD");
  // For the page, the refusal is its status at the service as asked for, never the raw answer.
  ASSERT_FALSE(refused);
  EXPECT_EQ(failure_to_json(refused.error()), (nlohmann::ordered_json{{"kind", "http_status"},
                                                                      {"host", "api.minecraftservices.com"},
                                                                      {"status", 401},
                                                                      {"path", std::string(kActiveSkinPath)}}));
  auto bad_image = test::run_task(skin_upload(kUuid, "classic", "%%%", w.state));
  ASSERT_FALSE(bad_image);
  EXPECT_EQ(failure_to_json(bad_image.error())["kind"], "bad_argument");
  w.answer_reset(FakeResponse::text("", 204));
  ASSERT_TRUE(test::run_task(skin_reset(kUuid, w.state)));
  auto resets = w.services.requests_to(kActiveSkinPath);
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(resets[1].method, "DELETE");
  EXPECT_EQ(resets[1].header("authorization"), "Bearer mc-token-1");
  EXPECT_EQ(resets[1].body, "");
}

// An expired token is renewed (and the account saved) before the upload, which then carries the
// new token.
TEST(SkinCommands, ExpiredTokenIsRenewedBeforeTheUpload) {
  SkinWorld w;
  std::string uuid = w.services.player_uuid();
  w.add_account(Account{uuid, w.services.player_name(), "old-mc-token", now_utc() - std::chrono::hours(1),
                        w.services.issue_refresh_token()});
  auto ok = test::run_task(skin_upload(uuid, "classic", encode_base64("png"), w.state));
  ASSERT_TRUE(ok) << w.error_of(ok);
  auto renewed = w.services.last_mc_access_token();
  ASSERT_FALSE(renewed.empty());
  EXPECT_EQ(w.services.requests_to(kSkinsPath).at(0).header("authorization"), "Bearer " + renewed);
  auto saved = load_accounts_sync(w.root);
  ASSERT_TRUE(saved) << display_app_error(saved.error());
  bool found = false;
  for (const auto& a : saved->accounts)
    if (a.uuid == uuid) found = a.mc_access_token == renewed;
  EXPECT_TRUE(found);
}

// The command table routes the page's calls here, with the page's argument names.
TEST(SkinCommands, DispatchedByName) {
  SkinWorld w;
  auto call = [&](std::string name, Json args) {
    std::promise<CommandReply> done;
    CommandRequest req;
    req.name = std::move(name);
    req.args = std::move(args);
    req.reply = [&done](CommandReply r) { done.set_value(std::move(r)); };
    dispatch_or_refuse(std::move(req), w.state);
    return done.get_future().get();
  };
  w.services.server().route("GET", std::string(kSessionProfilePath) + kPathId,
                            [](const FakeRequest&) { return FakeResponse::text("", 404); });
  EXPECT_EQ(call("skin_current", {{"uuid", kUuid}}), (CommandReply{true, "null"}));
  EXPECT_EQ(call("skin_upload", {{"uuid", "nobody"}, {"variant", "slim"}, {"pngBase64", ""}}),
            (CommandReply{false, "\"no account selected\"", R"({"kind":"no_account"})"}));
  EXPECT_EQ(call("skin_reset", {{"uuid", "nobody"}}),
            (CommandReply{false, "\"no account selected\"", R"({"kind":"no_account"})"}));
  EXPECT_FALSE(call("skin_upload", {{"uuid", kUuid}, {"variant", "slim"}}).ok);
}

}  // namespace
}  // namespace quarn
