#pragma once
// A small plain-HTTP server on 127.0.0.1 for tests that run on every system, the Windows build
// under Wine included (FakeServer stands on cpp-httplib, which is built for Linux only): fixed
// bodies by path, each after an optional delay, and the number of requests per path. One request
// per connection. Header-only, as the Windows build's test support has no sources.
//
//   LoopbackHttp server;
//   server.serve("/data/a.jar", bytes, std::chrono::milliseconds(300));
//   ... server.origin(), server.count("/data/a.jar") ...

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <asio.hpp>

namespace quarn::test {

class LoopbackHttp {
 public:
  LoopbackHttp() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LoopbackHttp() {
    io_.stop();
    thread_.join();
  }
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

  void serve(const std::string& path, std::string body, std::chrono::milliseconds delay = {}) {
    std::lock_guard lk(m_);
    routes_[path] = Route{std::move(body), delay};
  }

  std::size_t count(const std::string& path) const {
    std::lock_guard lk(m_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  struct Route {
    std::string body;
    std::chrono::milliseconds delay{};
  };

  asio::awaitable<void> accept() {
    for (;;) {
      std::error_code ec;
      auto socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      asio::co_spawn(io_, answer(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> answer(asio::ip::tcp::socket socket) {
    std::string request;
    std::error_code ec;
    co_await asio::async_read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n",
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // "GET /path HTTP/1.1"
    auto line = request.substr(0, request.find("\r\n"));
    auto from = line.find(' ') + 1;
    auto path = line.substr(from, line.rfind(' ') - from);
    Route route;
    bool found = false;
    {
      std::lock_guard lk(m_);
      ++counts_[path];
      if (auto it = routes_.find(path); it != routes_.end()) {
        route = it->second;
        found = true;
      }
    }
    if (route.delay.count() > 0) {
      asio::steady_timer wait(socket.get_executor(), route.delay);
      co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    std::string body = found ? route.body : "not found";
    std::string reply = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    co_await asio::async_write(socket, asio::buffer(reply), asio::redirect_error(asio::use_awaitable, ec));
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  mutable std::mutex m_;
  std::map<std::string, Route> routes_;
  std::map<std::string, std::size_t> counts_;
};

}  // namespace quarn::test
