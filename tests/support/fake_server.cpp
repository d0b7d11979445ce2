#include "support/fake_server.hpp"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

#include <httplib.h>

namespace quarn::testing {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The packaged server listens with a backlog of 5, which drops connections when a client opens
// 16 at once and costs each a SYN retry; the listening socket is found and given a real backlog.
void raise_listen_backlog(int port) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (!end || *end != '\0' || fd < 0) continue;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&addr), &len) != 0) continue;
    if (addr.sin_family != AF_INET || ntohs(addr.sin_port) != port) continue;
    int listening = 0;
    socklen_t optlen = sizeof listening;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &optlen) == 0 && listening)
      ::listen(static_cast<int>(fd), SOMAXCONN);
  }
  closedir(dir);
}

}  // namespace

std::optional<std::string> FakeRequest::header(std::string_view name) const {
  auto want = lower(name);
  for (const auto& [k, v] : headers)
    if (k == want) return v;
  return std::nullopt;
}

std::optional<std::string> FakeRequest::param(std::string_view name) const {
  auto it = params.find(std::string(name));
  if (it == params.end()) return std::nullopt;
  return it->second;
}

FakeResponse FakeResponse::bytes(std::string body, std::string content_type) {
  FakeResponse r;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

FakeResponse FakeResponse::json(const Json& value, int status) {
  FakeResponse r;
  r.status = status;
  r.body = value.dump();
  r.content_type = "application/json";
  return r;
}

FakeResponse FakeResponse::text(std::string body, int status) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = "text/plain";
  return r;
}

FakeResponse FakeResponse::redirect(std::string location, int status) {
  FakeResponse r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

Fault Fault::status_code(int code) {
  Fault f;
  f.kind = Kind::Status;
  f.status = code;
  return f;
}
Fault Fault::wrong_bytes() {
  Fault f;
  f.kind = Kind::WrongBytes;
  return f;
}
Fault Fault::cut_off() {
  Fault f;
  f.kind = Kind::CutOff;
  return f;
}
Fault Fault::stall() {
  Fault f;
  f.kind = Kind::Stall;
  return f;
}
Fault Fault::redirect_to(std::string location, int status) {
  Fault f;
  f.kind = Kind::Redirect;
  f.location = std::move(location);
  f.status = status;
  return f;
}
Fault Fault::redirect_chain(int hops) {
  Fault f;
  f.kind = Kind::RedirectChain;
  f.hops = hops;
  return f;
}
Fault Fault::delay_by(std::chrono::milliseconds d) {
  Fault f;
  f.kind = Kind::Delay;
  f.delay = d;
  return f;
}

Fault Fault::huge_body(std::uint64_t size, bool announce_length) {
  Fault f;
  f.kind = Kind::Huge;
  f.size = size;
  f.announce_length = announce_length;
  return f;
}

FakeServer::FakeServer(FakeServerOptions options) : options_(std::move(options)) {
  if (options_.tls)
    server_ = std::make_unique<httplib::SSLServer>(options_.tls->cert_pem.c_str(), options_.tls->key_pem.c_str());
  else
    server_ = std::make_unique<httplib::Server>();
  if (!server_->is_valid()) throw std::runtime_error("fake server: cannot set up (TLS identity?)");

  auto threads = options_.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(options_.keep_alive.count());
  server_->set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server: cannot bind to 127.0.0.1");
  raise_listen_backlog(port_);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
  {
    std::lock_guard lk(stop_m_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeServer::origin() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeServer::url(std::string_view path) const { return origin() + std::string(path); }

void FakeServer::route(std::string method, std::string path, FakeHandler handler) {
  std::lock_guard lk(m_);
  exact_[{std::move(method), std::move(path)}] = std::move(handler);
}

void FakeServer::route_prefix(std::string method, std::string prefix, FakeHandler handler) {
  std::lock_guard lk(m_);
  std::erase_if(prefixes_, [&](const PrefixRoute& r) { return r.method == method && r.prefix == prefix; });
  prefixes_.push_back({std::move(method), std::move(prefix), std::move(handler)});
}

void FakeServer::serve(std::string path, std::string body, std::string content_type) {
  auto shared = std::make_shared<const FakeResponse>(FakeResponse::bytes(std::move(body), std::move(content_type)));
  route("GET", std::move(path), [shared](const FakeRequest&) { return *shared; });
}

void FakeServer::inject(std::string path, Fault fault, std::optional<int> times) {
  std::lock_guard lk(m_);
  faults_[std::move(path)] = ActiveFault{std::move(fault), times};
}

void FakeServer::clear_faults() {
  std::lock_guard lk(m_);
  faults_.clear();
}

std::vector<FakeRequest> FakeServer::log() const {
  std::lock_guard lk(m_);
  return log_;
}

std::size_t FakeServer::count(std::string_view path) const {
  std::lock_guard lk(m_);
  return static_cast<std::size_t>(
      std::count_if(log_.begin(), log_.end(), [&](const FakeRequest& r) { return r.path == path; }));
}

std::size_t FakeServer::request_count() const {
  std::lock_guard lk(m_);
  return log_.size();
}

std::size_t FakeServer::connection_count() const {
  std::lock_guard lk(m_);
  return connections_.size();
}

std::size_t FakeServer::peak_concurrency() const {
  std::lock_guard lk(m_);
  return peak_;
}

void FakeServer::reset_log() {
  std::lock_guard lk(m_);
  log_.clear();
  connections_.clear();
  peak_ = active_;
}

void FakeServer::enter() {
  std::lock_guard lk(m_);
  peak_ = std::max(peak_, ++active_);
}

void FakeServer::leave() {
  std::lock_guard lk(m_);
  --active_;
}

bool FakeServer::wait_or_stop(std::chrono::milliseconds d) {
  std::unique_lock lk(stop_m_);
  return !stop_cv_.wait_for(lk, d, [this] { return stopping_; });
}

std::optional<Fault> FakeServer::take_fault(const std::string& path, const std::string& query) {
  std::lock_guard lk(m_);
  auto it = faults_.find(path);
  if (it == faults_.end()) return std::nullopt;
  auto fault = it->second.fault;
  // A redirect chain uses up one of its times only when its last hop is answered.
  bool counts = true;
  if (fault.kind == Fault::Kind::RedirectChain) {
    auto at = query.find("__hop=");
    int hop = at == std::string::npos ? 0 : std::atoi(query.c_str() + at + 6);
    counts = hop >= fault.hops;
  }
  if (counts && it->second.remaining && --*it->second.remaining <= 0) faults_.erase(it);
  return fault;
}

FakeResponse FakeServer::answer(const FakeRequest& req) {
  FakeHandler handler;
  {
    std::lock_guard lk(m_);
    auto method = req.method == "HEAD" ? std::string("GET") : req.method;
    if (auto it = exact_.find({method, req.path}); it != exact_.end()) {
      handler = it->second;
    } else {
      const PrefixRoute* best = nullptr;
      for (const auto& r : prefixes_)
        if (r.method == method && req.path.starts_with(r.prefix) && (!best || best->prefix.size() < r.prefix.size()))
          best = &r;
      if (best) handler = best->handler;
    }
  }
  if (!handler) return FakeResponse::text("no route for " + req.method + " " + req.path, 404);
  return handler(req);
}

void FakeServer::handle(const httplib::Request& req, httplib::Response& res) {
  enter();
  FakeRequest in;
  in.method = req.method;
  in.path = req.path;
  in.target = req.target;
  if (auto q = req.target.find('?'); q != std::string::npos) in.query = req.target.substr(q + 1);
  for (const auto& [k, v] : req.headers) in.headers.emplace_back(lower(k), v);
  for (const auto& [k, v] : req.params) in.params.emplace(k, v);
  in.body = req.body;
  in.remote_port = req.remote_port;
  {
    std::lock_guard lk(m_);
    log_.push_back(in);
    connections_.emplace(req.remote_addr, req.remote_port);
  }

  auto fault = take_fault(in.path, in.query);
  FakeResponse out;
  if (fault && fault->kind == Fault::Kind::Status) {
    out = FakeResponse::text("injected status " + std::to_string(fault->status), fault->status);
    fault.reset();
  } else if (fault && fault->kind == Fault::Kind::Redirect) {
    out = FakeResponse::redirect(fault->location, fault->status);
    fault.reset();
  } else if (fault && fault->kind == Fault::Kind::RedirectChain) {
    int hop = std::atoi(in.param("__hop").value_or("0").c_str());
    out = hop < fault->hops ? FakeResponse::redirect(in.path + "?__hop=" + std::to_string(hop + 1)) : answer(in);
    fault.reset();
  } else {
    if (fault && fault->kind == Fault::Kind::Delay) {
      // A server that stops meanwhile answers nothing more: the routes' owners (a fake service
      // declared after the server) may be gone by then.
      if (!wait_or_stop(fault->delay)) {
        leave();
        return;
      }
      fault.reset();
    }
    out = answer(in);
  }
  send(res, std::move(out), fault);
}

void FakeServer::send(httplib::Response& res, FakeResponse out, std::optional<Fault> fault) {
  if (fault && fault->kind == Fault::Kind::Huge) {
    res.status = 200;
    auto filler = std::make_shared<const std::string>(64 * 1024, 'q');
    std::uint64_t total = fault->size;
    auto piece = [filler, total](std::size_t offset) {
      return static_cast<std::size_t>(std::min<std::uint64_t>(filler->size(), total - offset));
    };
    if (fault->announce_length) {
      res.set_content_provider(
          static_cast<std::size_t>(total), "application/octet-stream",
          [filler, piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            return sink.write(filler->data(), piece(offset));
          },
          [this](bool) { leave(); });
    } else {
      res.set_chunked_content_provider(
          "application/octet-stream",
          [filler, piece, total](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
              sink.done();
              return true;
            }
            return sink.write(filler->data(), piece(offset));
          },
          [this](bool) { leave(); });
    }
    return;
  }
  res.status = out.status;
  for (const auto& [k, v] : out.headers) res.set_header(k, v);
  if (fault && fault->kind == Fault::Kind::WrongBytes) {
    if (out.body.empty()) out.body = "x";
    for (auto& c : out.body) c = static_cast<char>(~static_cast<unsigned char>(c));
  }
  if (out.body.empty()) {
    if (out.status != 204 && out.status != 304) res.set_content("", out.content_type);
    leave();
    return;
  }
  auto body = std::make_shared<const std::string>(std::move(out.body));
  auto kind = fault ? std::optional<Fault::Kind>(fault->kind) : std::nullopt;
  std::size_t half = body->size() / 2;
  res.set_content_provider(
      body->size(), out.content_type,
      [this, body, kind, half](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (kind == Fault::Kind::CutOff || kind == Fault::Kind::Stall) {
          if (offset < half) return sink.write(body->data() + offset, half - offset);
          if (kind == Fault::Kind::Stall) {
            // Hold the connection open without sending, until the client or the test ends it.
            for (int i = 0; i < 1200 && sink.is_writable() && wait_or_stop(std::chrono::milliseconds(100));) ++i;
          }
          return false;  // closes the connection before the announced length
        }
        return sink.write(body->data() + offset, std::min<std::size_t>(length, 64 * 1024));
      },
      [this](bool) { leave(); });
}

}  // namespace quarn::testing
