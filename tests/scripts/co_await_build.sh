#!/usr/bin/env bash
# The build refuses a co_await in a branch of a conditional expression, which g++ 12 miscompiles.
# In a scratch copy of the tree, a source file gets `? co_await` and then `: co_await`: each time
# building the file's object fails at the check, naming the place; the untouched tree builds it.
set -euo pipefail
src="$QUARN_SOURCE_DIR"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/tree/scripts"
cp -r "$src/CMakeLists.txt" "$src/cmake" "$src/src" "$src/tools" "$tmp/tree/"
cp "$src/scripts/check_layers.py" "$src/scripts/check_co_await.py" "$tmp/tree/scripts/"
cmake -S "$tmp/tree" -B "$tmp/build" -G Ninja -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCH=OFF >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; exit 1; }

file="$tmp/tree/src/archive/archive_limits.cpp"
object="CMakeFiles/quarn_archive.dir/src/archive/archive_limits.cpp.o"
cp "$file" "$tmp/original.cpp"
lines=$(wc -l <"$tmp/original.cpp")  # the form stands on the second line after them

ninja -C "$tmp/build" quarn_co_await_check >/dev/null || { echo "the untouched tree breaks the co_await rule"; exit 1; }

status=0
for form in 'ok ? co_await next() : 0' 'ok ? 0 : (co_await next())'; do
  { cat "$tmp/original.cpp"; printf 'quarn::Task<int> pick(bool ok) {\n  co_return %s;\n}\n' "$form"; } >"$file"
  if ninja -C "$tmp/build" "$object" >"$tmp/build.log" 2>&1; then
    echo "the build accepted co_return $form"
    status=1
  elif ! grep -q "src/archive/archive_limits.cpp:$((lines + 2)): co_await in a branch" "$tmp/build.log"; then
    echo "the build failed on co_return $form, but not at the co_await check:"
    cat "$tmp/build.log"
    status=1
  fi
done
cp "$tmp/original.cpp" "$file"
ninja -C "$tmp/build" "$object" >/dev/null || { echo "the restored tree does not build"; exit 1; }
[ $status -eq 0 ] && echo "both forms fail the build"
exit $status
