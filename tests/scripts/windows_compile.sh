#!/usr/bin/env bash
# The Windows platform files are compiled (syntax and types) with the MinGW-w64 cross compiler,
# so they cannot rot while nobody builds on Windows. Header-only libraries come from the system.
set -euo pipefail
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null; then
  echo "$cxx is missing (scripts/setup.sh installs it)"
  exit 1
fi
src="$QUARN_SOURCE_DIR/src"
inc=$(mktemp -d)
trap 'rm -rf "$inc"' EXIT
for h in nlohmann fmt spdlog date asio asio.hpp; do
  [ -e "/usr/include/$h" ] && ln -s "/usr/include/$h" "$inc/$h"
done
status=0
for f in "$src"/platform/windows/*.cpp; do
  if ! "$cxx" -std=c++23 -fsyntax-only -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
      -DFMT_HEADER_ONLY -DSPDLOG_HEADER_ONLY -I"$src" -isystem "$inc" "$f"; then
    echo "does not compile for Windows: ${f#$QUARN_SOURCE_DIR/}"
    status=1
  fi
done
[ $status -eq 0 ] && echo "windows platform files compile"
exit $status
