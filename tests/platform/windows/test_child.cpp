// A small Windows program that the platform tests start: it stands in for the game (there is no
// Windows JVM here) and for a running launcher whose program file an update replaces.
//   test_child args <code>   prints each argument as a UTF-8 line on stdout, "to stderr" on
//                            stderr, and exits with <code>
//   test_child wait          runs until it is ended (at most a minute)
//   test_child endless       writes lines on stdout until it is ended (at most a minute)
//   test_child trust <file>  adds the certificate in <file> (DER) to the user's trusted roots,
//                            as an administrator would with certutil (no dialog under Wine)
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {
std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}
}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 2 && std::wstring(argv[1]) == L"wait") {
    std::fputs("waiting\n", stdout);
    std::fflush(stdout);
    Sleep(60000);
    return 0;
  }
  if (argc >= 2 && std::wstring(argv[1]) == L"endless") {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000;) std::fputs("endless\n", stdout);
    return 0;
  }
  if (argc >= 3 && std::wstring(argv[1]) == L"args") {
    for (int i = 3; i < argc; ++i) std::printf("arg:%s\n", utf8(argv[i]).c_str());
    std::fputs("to stderr\n", stderr);
    return std::wcstol(argv[2], nullptr, 10);
  }
  if (argc >= 3 && std::wstring(argv[1]) == L"trust") {
    std::ifstream in(argv[2], std::ios::binary);
    std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (der.empty() || !CertAddEncodedCertificateToSystemStoreW(L"ROOT", reinterpret_cast<const BYTE*>(der.data()),
                                                                static_cast<DWORD>(der.size()))) {
      std::fprintf(stderr, "cannot add the root: %lu\n", GetLastError());
      return 1;
    }
    return 0;
  }
  std::fputs("usage: test_child args <code> [arg...] | wait | endless | trust <file>\n", stderr);
  return 2;
}
