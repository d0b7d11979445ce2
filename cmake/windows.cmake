# The Windows build (MinGW-w64, see scripts/windows.sh and cmake/mingw-w64-x86_64.cmake).
# Included by the root CMakeLists.txt in place of the Linux-only libraries.

# The Windows API in its wide-character form, as the Windows platform files expect it, and the
# static libraries built for Windows.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 CURL_STATICLIB)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)

# Credential Manager, registry and processes (advapi32), known folders (shell32, ole32), sockets
# (ws2_32, asio), certificates and random bytes (crypt32, bcrypt; also OpenSSL's and curl's).
set(QUARN_PLATFORM_LIBS PkgConfig::ICU advapi32 shell32 ole32 ws2_32 mswsock crypt32 bcrypt secur32 userenv)

# Folders are listed by src/platform/windows/directory_listing_windows.cpp, not by MinGW's
# _wopendir, which cannot list a path of MAX_PATH characters or more: asking for the symbol
# before any library is read makes the linker take it from quarn_core, which comes first.
add_link_options(LINKER:--undefined=_wopendir)

# quarn_windows_program(<target>): the application manifest (src/platform/windows/
# program.manifest) in a program: long paths where the system allows them, UTF-8 as the code page
# of narrow calls. Every program of the Windows build carries it, the tests included, so that they
# run as the launcher and quarn-cli.exe do.
enable_language(RC)
add_library(quarn_program_manifest OBJECT ${CMAKE_SOURCE_DIR}/src/platform/windows/program.rc)
# The C and C++ warnings of the tree mean nothing to the resource compiler.
set_property(TARGET quarn_program_manifest PROPERTY COMPILE_OPTIONS "")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/platform/windows/program.rc APPEND PROPERTY
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/windows/program.manifest)
function(quarn_windows_program target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:quarn_program_manifest>)
endfunction()

# The window (WebKitGTK here; WebView2 on Windows, whose SDK these machines do not have).
set(QUARN_SKIPPED_LAYERS window)
