#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/process.hpp"

namespace quarn {

namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t as_int(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

void close_handle(std::intptr_t& h) {
  if (h != -1) CloseHandle(as_handle(h));
  h = -1;
}

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// One argument as the C runtime's command-line parser reads it back.
void append_quoted(std::wstring& cmd, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      cmd.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      cmd.append(backslashes * 2 + 1, L'\\');
    } else {
      cmd.append(backslashes, L'\\');
    }
    cmd += *it;
  }
  cmd += L'"';
}

// A bare program name is looked up in the absolute folders of PATH only: never the current
// folder, where anyone may have put a file of that name.
std::optional<std::filesystem::path> search_path(const std::filesystem::path& name) {
  const wchar_t* path = _wgetenv(L"PATH");
  if (!path) return std::nullopt;
  std::wstring all(path);
  std::size_t start = 0;
  while (start <= all.size()) {
    auto end = all.find(L';', start);
    std::filesystem::path dir(all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (dir.is_absolute()) {
      for (const wchar_t* ext : {L"", L".exe"}) {
        auto candidate = dir / (name.native() + ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
      }
    }
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

std::optional<Pipe> make_pipe() {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  Pipe p;
  if (!CreatePipe(&p.read, &p.write, &sa, 0)) return std::nullopt;
  // Only the child's end is inherited.
  SetHandleInformation(p.read, HANDLE_FLAG_INHERIT, 0);
  return p;
}

}  // namespace

Result<Process> Process::spawn(const ProcessOptions& options) {
  auto program = options.program;
  if (options.search_path && !program.has_parent_path()) {
    auto found = search_path(program);
    if (!found) return fail(AppError::io(std::make_error_code(std::errc::no_such_file_or_directory)));
    program = *found;
  }

  std::wstring cmd;
  append_quoted(cmd, program.native());
  for (const auto& a : options.args) {
    cmd += L' ';
    append_quoted(cmd, widen(a));
  }

  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE null_in =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE null_out =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  std::optional<Pipe> out, err;
  if (options.capture_stdout) out = make_pipe();
  if (options.capture_stderr) err = make_pipe();
  auto cleanup = [&] {
    for (HANDLE h : {null_in, null_out})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    for (auto* p : {&out, &err})
      if (*p) {
        CloseHandle((*p)->read);
        CloseHandle((*p)->write);
      }
  };
  if ((options.capture_stdout && !out) || (options.capture_stderr && !err) || null_in == INVALID_HANDLE_VALUE ||
      null_out == INVALID_HANDLE_VALUE) {
    auto e = last_error();
    cleanup();
    return fail(AppError::io(e));
  }

  // Exactly these handles cross into the child.
  HANDLE inherit[3] = {null_in, out ? out->write : null_out, err ? err->write : null_out};
  DWORD inherit_count = (inherit[1] == inherit[2]) ? 2 : 3;
  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::string attr_buf(attr_size, '\0');
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
  InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size);
  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, inherit_count * sizeof(HANDLE),
                            nullptr, nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = inherit[0];
  si.StartupInfo.hStdOutput = inherit[1];
  si.StartupInfo.hStdError = inherit[2];
  si.lpAttributeList = attrs;

  // The environment: ours with the requested variables set or replaced.
  std::wstring env_block;
  if (!options.env.empty()) {
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* e = current; e && *e; e += wcslen(e) + 1) {
      std::wstring entry(e);
      auto name = entry.substr(0, entry.find(L'=', 1));
      bool replaced = false;
      for (const auto& [k, v] : options.env) replaced = replaced || _wcsicmp(widen(k).c_str(), name.c_str()) == 0;
      if (!replaced) env_block += entry + L'\0';
    }
    if (current) FreeEnvironmentStringsW(current);
    for (const auto& [k, v] : options.env) env_block += widen(k) + L'=' + widen(v) + L'\0';
    env_block += L'\0';
  }

  PROCESS_INFORMATION pi{};
  std::wstring cwd = options.cwd ? options.cwd->native() : std::wstring();
  BOOL ok = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                           EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                           env_block.empty() ? nullptr : env_block.data(), cwd.empty() ? nullptr : cwd.c_str(),
                           &si.StartupInfo, &pi);
  auto spawn_error = last_error();
  DeleteProcThreadAttributeList(attrs);
  CloseHandle(null_in);
  CloseHandle(null_out);
  null_in = null_out = INVALID_HANDLE_VALUE;
  if (out) CloseHandle(out->write);
  if (err) CloseHandle(err->write);
  if (!ok) {
    if (out) CloseHandle(out->read);
    if (err) CloseHandle(err->read);
    return fail(AppError::io(spawn_error));
  }
  CloseHandle(pi.hThread);
  Process p;
  p.pid_ = static_cast<int>(pi.dwProcessId);
  p.process_ = as_int(pi.hProcess);
  p.out_fd_ = out ? as_int(out->read) : -1;
  p.err_fd_ = err ? as_int(err->read) : -1;
  return p;
}

Process::Process(Process&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      process_(std::exchange(o.process_, -1)),
      out_fd_(std::exchange(o.out_fd_, -1)),
      err_fd_(std::exchange(o.err_fd_, -1)),
      status_(std::move(o.status_)) {}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    close_handle(out_fd_);
    close_handle(err_fd_);
    close_handle(process_);
    pid_ = std::exchange(o.pid_, -1);
    process_ = std::exchange(o.process_, -1);
    out_fd_ = std::exchange(o.out_fd_, -1);
    err_fd_ = std::exchange(o.err_fd_, -1);
    status_ = std::move(o.status_);
  }
  return *this;
}

Process::~Process() {
  close_handle(out_fd_);
  close_handle(err_fd_);
  close_handle(process_);  // closing the handle never ends the process
}

Result<std::string> Process::read(Stream which, std::size_t max) {
  auto h = which == Stream::Stdout ? out_fd_ : err_fd_;
  if (h == -1) return std::string{};
  std::string buf(max, '\0');
  DWORD got = 0;
  if (!ReadFile(as_handle(h), buf.data(), static_cast<DWORD>(max), &got, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::string{};
    return fail(AppError::io(last_error()));
  }
  buf.resize(got);
  return buf;
}

void Process::close_stream(Stream which) { close_handle(which == Stream::Stdout ? out_fd_ : err_fd_); }

Status Process::wait_exited() {
  if (status_) return {};
  if (WaitForSingleObject(as_handle(process_), INFINITE) != WAIT_OBJECT_0) return fail(AppError::io(last_error()));
  return {};
}

Result<ExitStatus> Process::wait() {
  if (status_) return *status_;
  if (auto w = wait_exited(); !w) return fail(w.error());
  DWORD code = 0;
  if (!GetExitCodeProcess(as_handle(process_), &code)) return fail(AppError::io(last_error()));
  status_ = ExitStatus{static_cast<int>(code), 0};
  return *status_;
}

Result<std::optional<ExitStatus>> Process::try_wait() {
  if (status_) return status_;
  if (WaitForSingleObject(as_handle(process_), 0) != WAIT_OBJECT_0) return std::optional<ExitStatus>{};
  auto st = wait();
  if (!st) return fail(st.error());
  return std::optional<ExitStatus>(*st);
}

Status Process::kill() {
  if (status_ || process_ == -1) return {};
  // Exit code 1, as a game ended by the launcher reports.
  if (!TerminateProcess(as_handle(process_), 1) && GetLastError() != ERROR_ACCESS_DENIED)
    return fail(AppError::io(last_error()));
  return {};
}

Result<ProcessOutput> run_process(ProcessOptions options, std::chrono::milliseconds limit, std::size_t max_output) {
  options.capture_stdout = true;
  options.capture_stderr = true;
  auto p = Process::spawn(options);
  if (!p) return fail(p.error());
  ProcessOutput out;
  // One reader per stream that looks before it reads, so that it never blocks: once the child
  // has ended, what is left in the pipe is read and the reader stops, even when another process
  // still holds the pipe's other end (a grandchild, or a helper the system started for the
  // child, such as a console host).
  std::atomic<bool> ended{false};
  std::atomic<bool> too_much{false};
  auto drain = [&p, &ended, &too_much, max_output](Stream which, std::string& sink) {
    HANDLE h = as_handle(which == Stream::Stdout ? p->out_fd_ : p->err_fd_);
    std::string buf(65536, '\0');
    for (;;) {
      bool after_end = ended.load();
      DWORD available = 0;
      if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return;  // every writer is gone
      if (available == 0) {
        if (after_end) return;
        Sleep(5);
        continue;
      }
      DWORD got = 0;
      if (!ReadFile(h, buf.data(), std::min<DWORD>(available, static_cast<DWORD>(buf.size())), &got, nullptr)) return;
      const std::size_t room = max_output - sink.size();
      sink.append(buf.data(), std::min<std::size_t>(room, got));
      if (got > room) {
        // Talks without end: ended here, which also ends the wait below.
        too_much = true;
        TerminateProcess(as_handle(p->process_), 1);
        return;
      }
    }
  };
  std::thread out_reader(drain, Stream::Stdout, std::ref(out.out));
  std::thread err_reader(drain, Stream::Stderr, std::ref(out.err));
  DWORD waited = WaitForSingleObject(as_handle(p->process_), static_cast<DWORD>(limit.count()));
  if (waited != WAIT_OBJECT_0) {
    out.timed_out = true;
    (void)p->kill();
  }
  auto st = p->wait();
  ended = true;
  out_reader.join();
  err_reader.join();
  out.too_much_output = too_much;
  if (!st) return fail(st.error());
  out.status = *st;
  return out;
}

}  // namespace quarn
