# The tests of the Windows build (included by tests/CMakeLists.txt). They run under Wine; CMake's
# cross-compiling emulator (the toolchain file) runs them for test discovery and for ctest.

# quarn_windows_test_sources(<list variable>): leaves out the test files that cannot run as a
# Windows program here: those that start a loopback fake service inside the test program (the
# fakes use cpp-httplib, built for Linux only), that use the Linux keyring, that test Linux-only
# behaviour through POSIX calls, or that need the Linux window. The Windows platform layer has
# tests of its own in tests/platform/.
set(QUARN_WINDOWS_LINUX_ONLY_TEST_INCLUDES
  "#include (\"support/(fake_|install_fakes|launch_world|loader_fakes|modded_fakes|tls_identity|auth/)|<(unistd|spawn|signal|sys/)[a-z/]*\\.h>)")
# Single tests of Linux-only behaviour in files that also test what holds everywhere; they are not
# registered with CTest in the Windows build.
set(QUARN_WINDOWS_LINUX_ONLY_TESTS
  # ZIP files written by the Linux zip and 7z programs during the test
  ZipReader.ReadsEveryMethodAsTheToolsWriteIt
  ZipReader.PrefixedArchivesAndToolEncryption
  # jars packed by the Linux zip and jar programs during the test
  ModIds.EachLoadersMetadataDeclaresItsIds
  ModIds.WhatIsNoJarDeclaresNothing
  CrashReport.AClassTooNewIsBlamedOnTheJarBuiltForIt
  # a name that ends in a dot, which a Windows host refuses
  RelativePath.KeepsNamesThatStayBelowTheirFolder
  # sets the time of a folder, which the Windows C runtime refuses
  CrashReport.TheNewestEntryWinsAndAFolderIsReadAsNothing
  # writes a path into launcher-config.json as it stands, without JSON escapes
  LauncherConfig.AnUnreadableOrInvalidFileStopsStartUp
  # the Linux class path separator and path form, and a real JVM as the game
  CommandLine.*
  LoaderProfile.WritesTheStoredFormExactly
  GameProcess.*)
list(JOIN QUARN_WINDOWS_LINUX_ONLY_TESTS ":" QUARN_WINDOWS_LINUX_ONLY_FILTER)
set(QUARN_TEST_DISCOVERY_OPTIONS TEST_FILTER "-${QUARN_WINDOWS_LINUX_ONLY_FILTER}")

function(quarn_windows_test_sources var)
  set(kept "")
  foreach(src ${${var}})
    file(READ ${src} text)
    if(src MATCHES "/tests/shell/" OR text MATCHES "${QUARN_WINDOWS_LINUX_ONLY_TEST_INCLUDES}")
      continue()
    endif()
    list(APPEND kept ${src})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# The small Windows program the platform tests start (in place of the game, and as the running
# program an update replaces), and the command runner's own test under Wine.
function(quarn_windows_extra_tests)
  add_executable(quarn-test-child ${CMAKE_SOURCE_DIR}/tests/platform/windows/test_child.cpp)
  target_link_libraries(quarn-test-child PRIVATE shell32 crypt32)
  quarn_windows_program(quarn-test-child)
  # The platform tests start the child and read quarn-cli.exe's manifest.
  add_dependencies(test_platform quarn-test-child quarn-cli)
  add_test(NAME script_cli_windows COMMAND bash ${CMAKE_SOURCE_DIR}/tests/platform/windows/cli_windows.sh)
  set_tests_properties(script_cli_windows PROPERTIES TIMEOUT 600
    ENVIRONMENT "QUARN_BUILD_DIR=${CMAKE_BINARY_DIR};QUARN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  add_test(NAME script_trusted_roots_windows
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/platform/windows/trusted_roots_windows.sh)
  set_tests_properties(script_trusted_roots_windows PROPERTIES TIMEOUT 600
    ENVIRONMENT "QUARN_BUILD_DIR=${CMAKE_BINARY_DIR};QUARN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
