#pragma once
// A loopback HTTP(S) server for tests and benchmarks: a route table, a request log with counts
// and peak concurrency, and faults injected per path. Started on 127.0.0.1 with an ephemeral
// port; the real service origins are pointed at it through launcher-config.json's
// origin_overrides (see fake_services.hpp).
//
//   FakeServer server;
//   server.serve("/mc/game/version_manifest_v2.json", manifest_text, "application/json");
//   server.route("POST", "/token", [](const FakeRequest& r) { return FakeResponse::json(...); });
//   server.inject("/objects/ab/abcd", Fault::status(503), 1);  // once, then the route again
//   ... server.count("/objects/ab/abcd"), server.peak_concurrency(), server.log() ...

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quarn::testing {

struct FakeRequest {
  std::string method;                                        // "HEAD" is routed like "GET"
  std::string path;                                          // without the query, percent-decoded
  std::string target;                                        // path and query as sent, still encoded
  std::string query;                                         // raw, without "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
  std::multimap<std::string, std::string> params;            // query and url-encoded form fields
  std::string body;
  int remote_port = 0;  // tells connections apart

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
  std::optional<std::string> param(std::string_view name) const;
};

struct FakeResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;

  static FakeResponse bytes(std::string body, std::string content_type = "application/octet-stream");
  static FakeResponse json(const Json& value, int status = 200);
  static FakeResponse text(std::string body, int status = 200);
  static FakeResponse redirect(std::string location, int status = 302);
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

// A fault replaces or spoils what a path's route answers.
struct Fault {
  enum class Kind { Status, WrongBytes, CutOff, Stall, Redirect, RedirectChain, Delay, Huge };
  Kind kind = Kind::Status;
  int status = 0;
  std::string location;
  int hops = 0;
  std::chrono::milliseconds delay{0};
  std::uint64_t size = 0;
  bool announce_length = true;

  // The status with a short text body instead of the route's answer.
  static Fault status_code(int code);
  // The route's body with every byte changed, same length.
  static Fault wrong_bytes();
  // The full length announced, half the body sent, then the connection closed.
  static Fault cut_off();
  // Half the body sent, then nothing until the client gives up or the server stops.
  static Fault stall();
  // A redirect to `location` (absolute or a path).
  static Fault redirect_to(std::string location, int status = 302);
  // `hops` redirects through the same path (…?__hop=1, 2, …) before the route answers.
  static Fault redirect_chain(int hops);
  // The route's answer, held back for a while first.
  static Fault delay_by(std::chrono::milliseconds d);
  // Status 200 with a body of `size` bytes made as it is sent (never held in memory), announced
  // by Content-Length or sent in chunks without a length.
  static Fault huge_body(std::uint64_t size, bool announce_length);
};

struct TlsFiles {
  std::filesystem::path cert_pem;
  std::filesystem::path key_pem;
};

struct FakeServerOptions {
  std::size_t threads = 64;            // one per open connection
  std::optional<TlsFiles> tls;         // serve https with this identity
  std::chrono::seconds keep_alive{2};  // idle connections close after this
};

class FakeServer {
 public:
  explicit FakeServer(FakeServerOptions options = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  std::string origin() const;                    // "http://127.0.0.1:<port>" (https with TLS)
  std::string url(std::string_view path) const;  // origin() + path

  // Routes match the exact path first, then the longest prefix; anything else is 404.
  void route(std::string method, std::string path, FakeHandler handler);
  void route_prefix(std::string method, std::string prefix, FakeHandler handler);
  // GET (and HEAD) of `path` answers these bytes.
  void serve(std::string path, std::string body, std::string content_type = "application/octet-stream");

  // Applies to every request of `path` (any method), `times` times or for good.
  void inject(std::string path, Fault fault, std::optional<int> times = std::nullopt);
  void clear_faults();

  std::vector<FakeRequest> log() const;
  std::size_t count(std::string_view path) const;  // requests of this path, any method
  std::size_t request_count() const;
  std::size_t connection_count() const;  // distinct client connections seen
  std::size_t peak_concurrency() const;  // most requests being answered at one time
  void reset_log();                      // also resets the peak

 private:
  struct PrefixRoute {
    std::string method;
    std::string prefix;
    FakeHandler handler;
  };
  struct ActiveFault {
    Fault fault;
    std::optional<int> remaining;
  };

  void handle(const httplib::Request& req, httplib::Response& res);
  std::optional<Fault> take_fault(const std::string& path, const std::string& query);
  FakeResponse answer(const FakeRequest& req);
  void send(httplib::Response& res, FakeResponse out, std::optional<Fault> fault);
  void enter();
  void leave();
  bool wait_or_stop(std::chrono::milliseconds d);

  FakeServerOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex m_;
  std::map<std::pair<std::string, std::string>, FakeHandler> exact_;  // (method, path)
  std::vector<PrefixRoute> prefixes_;
  std::map<std::string, ActiveFault> faults_;
  std::vector<FakeRequest> log_;
  std::set<std::pair<std::string, int>> connections_;
  std::size_t active_ = 0;
  std::size_t peak_ = 0;

  std::mutex stop_m_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
};

}  // namespace quarn::testing
