#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/process.hpp"

extern char** environ;

namespace quarn {

namespace {

std::error_code errno_code(int e = errno) { return {e, std::generic_category()}; }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void close_fd(std::intptr_t& fd) {
  if (fd >= 0) ::close(static_cast<int>(fd));
  fd = -1;
}

struct SpawnActions {
  posix_spawn_file_actions_t a;
  SpawnActions() { posix_spawn_file_actions_init(&a); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&a); }
};

struct SpawnAttr {
  posix_spawnattr_t a;
  SpawnAttr() { posix_spawnattr_init(&a); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a); }
};

ExitStatus decode(int wstatus) {
  ExitStatus s;
  if (WIFEXITED(wstatus))
    s.code = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    s.signal = WTERMSIG(wstatus);
  return s;
}

}  // namespace

Result<Process> Process::spawn(const ProcessOptions& options) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  auto cleanup = [&] {
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_fd(*fd);
  };
  if (options.capture_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(AppError::io(errno_code()));
  if (options.capture_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    auto e = errno_code();
    cleanup();
    return fail(AppError::io(e));
  }

  SpawnActions actions;
  posix_spawn_file_actions_addopen(&actions.a, 0, "/dev/null", O_RDONLY, 0);
  if (options.capture_stdout)
    posix_spawn_file_actions_adddup2(&actions.a, out_pipe[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions.a, 1, "/dev/null", O_WRONLY, 0);
  if (options.capture_stderr)
    posix_spawn_file_actions_adddup2(&actions.a, err_pipe[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions.a, 2, "/dev/null", O_WRONLY, 0);
  // Nothing else of ours (sockets, store files, other games' pipes) reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions.a, 3);
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions.a, options.cwd->c_str());

  std::vector<std::string> argv_store;
  argv_store.push_back(options.program.string());
  argv_store.insert(argv_store.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    auto name = entry.substr(0, entry.find('='));
    if (!options.env.contains(std::string(name))) env_store.emplace_back(entry);
  }
  for (const auto& [k, v] : options.env) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child starts with no blocked signals and every signal at its default, whatever the
  // launcher's libraries have changed for themselves (an ignored SIGPIPE, say).
  SpawnAttr attr;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr.a, &none);
  posix_spawnattr_setsigdefault(&attr.a, &all);
  posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = options.search_path
               ? posix_spawnp(&pid, argv_store[0].c_str(), &actions.a, &attr.a, argv.data(), envp.data())
               : posix_spawn(&pid, argv_store[0].c_str(), &actions.a, &attr.a, argv.data(), envp.data());
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (rc != 0) {
    cleanup();
    return fail(AppError::io(errno_code(rc)));
  }
  Process p;
  p.pid_ = pid;
  p.out_fd_ = std::exchange(out_pipe[0], -1);
  p.err_fd_ = std::exchange(err_pipe[0], -1);
  return p;
}

Process::Process(Process&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      out_fd_(std::exchange(o.out_fd_, -1)),
      err_fd_(std::exchange(o.err_fd_, -1)),
      status_(std::move(o.status_)) {}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    close_fd(out_fd_);
    close_fd(err_fd_);
    pid_ = std::exchange(o.pid_, -1);
    out_fd_ = std::exchange(o.out_fd_, -1);
    err_fd_ = std::exchange(o.err_fd_, -1);
    status_ = std::move(o.status_);
  }
  return *this;
}

Process::~Process() {
  close_fd(out_fd_);
  close_fd(err_fd_);
}

Result<std::string> Process::read(Stream which, std::size_t max) {
  int fd = static_cast<int>(which == Stream::Stdout ? out_fd_ : err_fd_);
  if (fd < 0) return std::string{};
  std::string buf(max, '\0');
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), max);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(AppError::io(errno_code()));
    buf.resize(static_cast<std::size_t>(n));
    return buf;
  }
}

void Process::close_stream(Stream which) { close_fd(which == Stream::Stdout ? out_fd_ : err_fd_); }

Result<ExitStatus> Process::wait() {
  if (status_) return *status_;
  int ws = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &ws, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(AppError::io(errno_code()));
    status_ = decode(ws);
    return *status_;
  }
}

Status Process::wait_exited() {
  if (status_) return {};
  siginfo_t info{};
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) return {};
    if (errno != EINTR) return fail(AppError::io(errno_code()));
  }
}

Result<std::optional<ExitStatus>> Process::try_wait() {
  if (status_) return status_;
  int ws = 0;
  pid_t r = ::waitpid(pid_, &ws, WNOHANG);
  if (r < 0) return fail(AppError::io(errno_code()));
  if (r == 0) return std::optional<ExitStatus>{};
  status_ = decode(ws);
  return status_;
}

Status Process::kill() {
  if (status_ || pid_ <= 0) return {};
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return fail(AppError::io(errno_code()));
  return {};
}

Result<ProcessOutput> run_process(ProcessOptions options, std::chrono::milliseconds limit, std::size_t max_output) {
  options.capture_stdout = true;
  options.capture_stderr = true;
  auto p = Process::spawn(options);
  if (!p) return fail(p.error());
  ProcessOutput out;
  // A failure of our own waiting must not leave the child running or unreaped.
  auto abandon = [&p](AppError error) -> Result<ProcessOutput> {
    (void)p->kill();
    (void)p->wait();
    return fail(std::move(error));
  };
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string* sinks[2] = {&out.out, &out.err};
  std::intptr_t* fds[2] = {&p->out_fd_, &p->err_fd_};
  char buf[65536];
  while ((*fds[0] >= 0 || *fds[1] >= 0) && !out.too_much_output) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      out.timed_out = true;
      break;
    }
    pollfd pfd[2];
    nfds_t n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (*fds[i] >= 0) {
        pfd[n] = {static_cast<int>(*fds[i]), POLLIN, 0};
        which[n++] = i;
      }
    int rc = ::poll(pfd, n, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return abandon(AppError::io(errno_code()));
    for (nfds_t k = 0; k < n; ++k) {
      if (!(pfd[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(pfd[k].fd, buf, sizeof buf);
      if (got <= 0) {
        close_fd(*fds[which[k]]);
        continue;
      }
      auto& sink = *sinks[which[k]];
      const std::size_t room = max_output - sink.size();
      sink.append(buf, std::min(room, static_cast<std::size_t>(got)));
      if (static_cast<std::size_t>(got) > room) out.too_much_output = true;
    }
  }
  if (out.timed_out || out.too_much_output) {
    // A probe that hangs, or talks without end, is ended so it cannot hold the caller.
    (void)p->kill();
  } else {
    // Both streams closed; the child may still linger briefly (or keep running after closing
    // them): wait for it, but only until the deadline.
    for (;;) {
      auto st = p->try_wait();
      if (!st) return abandon(st.error());
      if (*st) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        out.timed_out = true;
        (void)p->kill();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  auto st = p->wait();
  if (!st) return fail(st.error());
  out.status = *st;
  return out;
}

}  // namespace quarn
