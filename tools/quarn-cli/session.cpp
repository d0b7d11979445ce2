#include "session.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/run.hpp"
#include "platform/platform.hpp"

namespace quarn::cli {

namespace {
std::shared_ptr<JsonLines> reserve_standard_output() {
  // From here on only JSON lines reach standard output; logging and child processes write to
  // standard error instead.
  std::FILE* out = platform::take_standard_output();
  if (!out) {
    std::fprintf(stderr, "quarn-cli: cannot set up standard output\n");
    std::exit(2);
  }
  return std::make_shared<JsonLines>(out);
}
}  // namespace

Session::Session()
    : lines_(reserve_standard_output()), state_(start_core()), handle_(std::make_shared<EventPrinter>(lines_)) {}

int Session::finish(const CommandReply& reply) {
  lines_->write_line(reply.ok ? reply.json : "ERR " + reply.json);
  lines_->close();
  return reply.ok ? 0 : 1;
}

}  // namespace quarn::cli
