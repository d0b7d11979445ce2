# The Windows build (MinGW-w64, see scripts/windows.sh and cmake/mingw-w64-x86_64.cmake).
# Included by the root CMakeLists.txt in place of the Linux-only libraries.

# The Windows API in its wide-character form, as the Windows platform files expect it, and the
# static libraries built for Windows.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 CURL_STATICLIB)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)

# Credential Manager, registry and processes (advapi32), known folders (shell32, ole32), sockets
# (ws2_32, asio), certificates and random bytes (crypt32, bcrypt; also OpenSSL's and curl's).
set(QUARN_PLATFORM_LIBS PkgConfig::ICU advapi32 shell32 ole32 ws2_32 mswsock crypt32 bcrypt secur32 userenv)


# The window (WebKitGTK here; WebView2 on Windows, whose SDK these machines do not have).
set(QUARN_SKIPPED_LAYERS window)
