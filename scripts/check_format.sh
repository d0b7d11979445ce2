#!/usr/bin/env bash
# Checks that the C++ files of src/, tools/, tests/, bench/ and fuzz/ are formatted as .clang-format
# says, with the pinned clang-format (scripts/setup.sh installs it). Prints each file that is not
# and exits non-zero. `scripts/check_format.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=clang-format-19
if ! command -v "$tool" >/dev/null; then
  echo "$tool is missing (scripts/setup.sh installs it)"
  exit 1
fi
mapfile -t files < <(find src tools tests bench fuzz -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) \
  -not -path 'tests/fixtures/*' -not -path 'fuzz/corpus/*' | sort)
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$(nproc)" "$tool" -i --style=file
  echo "formatted ${#files[@]} files"
  exit 0
fi
unformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
  '"$0" --style=file --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' "$tool" | sort)
if [ -n "$unformatted" ]; then
  echo "$unformatted"
  echo "not formatted as .clang-format says: $(echo "$unformatted" | wc -l) file(s); scripts/check_format.sh --fix formats them"
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
