// Serves a folder over plain http on 127.0.0.1:<port> until it is ended: the loopback server of
// bench/install_vs_curl.py where nginx is not installed.
//
// usage: serve_dir <folder> <port>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <httplib.h>

namespace {
httplib::Server* g_server = nullptr;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: serve_dir <folder> <port>\n");
    return 2;
  }
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  if (!server.set_mount_point("/", argv[1])) {
    std::fprintf(stderr, "serve_dir: cannot serve %s\n", argv[1]);
    return 1;
  }
  g_server = &server;
  std::signal(SIGTERM, [](int) { g_server->stop(); });
  std::signal(SIGINT, [](int) { g_server->stop(); });
  return server.listen("127.0.0.1", std::atoi(argv[2])) ? 0 : 1;
}
