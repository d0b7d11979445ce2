#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/platform.hpp"

namespace quarn::platform {

namespace {

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// The C runtime reads what a text-mode stream writes to a console as text of its locale (one
// byte, one character) and hands the console those characters: UTF-8 would come out as "Ã¶".
// In binary mode it hands the console the bytes, which the console reads in its code page.
void write_bytes_to_console(int fd) {
  if (is_console(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) _setmode(fd, _O_BINARY);
}

}  // namespace

std::FILE* take_standard_output() {
  std::fflush(stdout);
  int fd = _dup(_fileno(stdout));
  if (fd < 0) return nullptr;
  if (_dup2(_fileno(stderr), _fileno(stdout)) < 0) {
    _close(fd);
    return nullptr;
  }
  std::FILE* out = _fdopen(fd, "w");
  if (!out) {
    _close(fd);
    return nullptr;
  }
  write_bytes_to_console(fd);
  return out;
}

namespace {

// The console's output code page before this process set it; 0 while it is untouched.
std::atomic<UINT> g_console_code_page{0};

void restore_console_code_page() {
  if (UINT before = g_console_code_page.exchange(0); before != 0) SetConsoleOutputCP(before);
}

BOOL WINAPI on_console_end(DWORD) {
  restore_console_code_page();
  return FALSE;  // the system's own handling ends the process as before
}

}  // namespace

void show_utf8_in_console() {
  if (!is_console(GetStdHandle(STD_OUTPUT_HANDLE)) && !is_console(GetStdHandle(STD_ERROR_HANDLE))) return;
  std::fflush(stdout);
  std::fflush(stderr);
  write_bytes_to_console(_fileno(stdout));
  write_bytes_to_console(_fileno(stderr));
  UINT before = GetConsoleOutputCP();
  if (before == 0 || before == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  // The console outlives this process and is shared with the shell that started it.
  g_console_code_page = before;
  std::atexit(restore_console_code_page);
  SetConsoleCtrlHandler(on_console_end, TRUE);
}

}  // namespace quarn::platform
