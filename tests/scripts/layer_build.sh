#!/usr/bin/env bash
# The build refuses a wrong-way include in every spelling. In a scratch copy of the tree, a domain
# file (archive) includes the application state (layer app) as "app/app_state.hpp",
# "../app/app_state.hpp" and <app/app_state.hpp>: each time building the file's object fails at
# the layer check, and the file's own compile command (its library's include folder) cannot find
# the canonical and angle forms either. The same file with a co_await anywhere inside a
# conditional expression (its condition or either branch, bare or under an operator or a call,
# which g++ 12 miscompiles) fails at the co_await check, naming the place; a co_await around a
# conditional, after a case label or in a range-for passes it.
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
lines=$(wc -l <"$tmp/original.cpp")

# The file's compile command as the build runs it, without the build's check in front.
compile() {
  python3 - "$tmp/build/compile_commands.json" "$file" <<'PY' >"$tmp/compile.sh"
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"] == sys.argv[2]:
        print(f'cd "{entry["directory"]}" && {entry["command"]} -fsyntax-only')
PY
  bash "$tmp/compile.sh" >"$tmp/compile.log" 2>&1
}

ninja -C "$tmp/build" quarn_layer_check quarn_co_await_check >/dev/null ||
  { echo "the untouched tree breaks the layer or the co_await rule"; exit 1; }
compile || { echo "the untouched file does not compile:"; cat "$tmp/compile.log"; exit 1; }

status=0
for form in '"app/app_state.hpp"' '"../app/app_state.hpp"' '<app/app_state.hpp>'; do
  { echo "#include $form"; cat "$tmp/original.cpp"; } >"$file"
  if ninja -C "$tmp/build" "$object" >"$tmp/build.log" 2>&1; then
    echo "the build accepted #include $form in src/archive"
    status=1
  elif ! grep -q "layer archive may not include $form (layer app)" "$tmp/build.log"; then
    echo "the build failed on #include $form, but not at the layer check:"
    cat "$tmp/build.log"
    status=1
  fi
  if [ "$form" != '"../app/app_state.hpp"' ]; then
    if compile; then
      echo "the compiler found #include $form through the archive library's include folder"
      status=1
    elif ! grep -q "app/app_state.hpp: No such file or directory" "$tmp/compile.log"; then
      echo "the compile of #include $form failed otherwise:"
      cat "$tmp/compile.log"
      status=1
    fi
  fi
done
refused=('ok ? co_await next() : 0' 'ok ? 0 : (co_await next())' 'ok ? std::move(co_await next()) : 0'
  'ok ? *co_await next() : 0' 'ok ? 1 : !co_await next()' 'co_await next() ? 1 : 0' '!co_await next() && ok ? 1 : 0'
  'ok ? 0 : other ? co_await next() : 1')
for form in "${refused[@]}"; do
  { cat "$tmp/original.cpp"; printf 'quarn::Task<int> pick(bool ok) {\n  co_return %s;\n}\n' "$form"; } >"$file"
  if ninja -C "$tmp/build" "$object" >"$tmp/build.log" 2>&1; then
    echo "the build accepted co_return $form"
    status=1
  elif ! grep -q "src/archive/archive_limits.cpp:$((lines + 2)): co_await inside a conditional" "$tmp/build.log"; then
    echo "the build failed on co_return $form, but not at the co_await check:"
    cat "$tmp/build.log"
    status=1
  fi
done
accepted=('auto r = co_await (ok ? next() : later());' 'switch (n) { case 1: co_await next(); }'
  'for (auto x : co_await next()) use(ok ? x : 0);' 'auto r = co_await next(); use(ok ? *r : 0);'
  'if (co_await next()) use(ok ? 1 : 0);')
for form in "${accepted[@]}"; do
  { cat "$tmp/original.cpp"; printf 'quarn::Task<void> pick(bool ok, int n) {\n  %s\n}\n' "$form"; } >"$file"
  if ! ninja -C "$tmp/build" quarn_co_await_check >"$tmp/build.log" 2>&1; then
    echo "the co_await check refused $form:"
    cat "$tmp/build.log"
    status=1
  fi
done
cp "$tmp/original.cpp" "$file"
ninja -C "$tmp/build" quarn_layer_check quarn_co_await_check >/dev/null ||
  { echo "the restored tree breaks the layer or the co_await rule"; exit 1; }
[ $status -eq 0 ] && echo "every wrong-way include form and every co_await inside a conditional fail the build"
exit $status
