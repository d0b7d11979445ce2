#!/usr/bin/env bash
# The core, quarn-cli.exe and the core's tests for 64-bit Windows: cross-built with MinGW-w64 into
# build-windows/ and the tests run under Wine in a fresh Wine prefix.
#
# Debian ships no MinGW build of most libraries the core uses, so they are built here from
# Debian's own source packages, the same versions as the Linux build's -dev packages, into a
# cache that outlives the work tree (QUARN_WINDOWS_DEPS, default /var/cache/quarn-launcher/
# windows-deps): a second run, or CI on the same machine, rebuilds nothing. Runs from several work
# trees at once take turns where they share the cache (locks in it).
#   libcurl   with Schannel, the system's own TLS and certificate store, and nghttp2 for HTTP/2
#   OpenSSL   libcrypto only, for the same digest and random code as on Linux
#   zstd, bzip2, xz (liblzma), nghttp2, fmt, spdlog, GoogleTest
#   ICU       its common library only: the full Unicode case mapping, the same as on Linux (the
#             system's own LCMapStringEx maps one character to one and has no final sigma)
# zlib comes from Debian's libz-mingw-w64-dev; asio, nlohmann-json and date are header-only and
# used from the Linux -dev packages.
#
# Usage: bash scripts/windows.sh [--build-only]
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
host=x86_64-w64-mingw32
jobs=${QUARN_WINDOWS_JOBS:-12}
build_only=0
[ "${1:-}" = "--build-only" ] && build_only=1

if [ -z "${QUARN_WINDOWS_DEPS:-}" ]; then
  if mkdir -p /var/cache/quarn-launcher/windows-deps 2>/dev/null && [ -w /var/cache/quarn-launcher/windows-deps ]; then
    QUARN_WINDOWS_DEPS=/var/cache/quarn-launcher/windows-deps
  else
    QUARN_WINDOWS_DEPS="$root/build-windows-deps"
  fi
fi
deps="$QUARN_WINDOWS_DEPS"
prefix="$deps/prefix"
mkdir -p "$deps/src" "$deps/stamps" "$prefix/include" "$prefix/lib"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# --- Tools ----------------------------------------------------------------------------------
# The libraries built for Windows, in build order: name, Debian source package, the installed
# package whose source version keys the build (the Linux build's -dev package), build function.
libraries=(
  "bzip2 bzip2 libbz2-dev build_bzip2"
  "zstd libzstd libzstd-dev build_zstd"
  "xz xz-utils liblzma-dev build_xz"
  "nghttp2 nghttp2 libnghttp2-dev build_nghttp2"
  "curl curl libcurl4-openssl-dev build_curl"
  "fmt fmtlib libfmt-dev build_fmt"
  "spdlog spdlog libspdlog-dev build_spdlog"
  "googletest googletest googletest build_googletest"
  "icu icu libicu-dev build_icu"
  "openssl openssl libssl-dev build_openssl"
)
# Every package whose version keys a library is installed with the tools.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine
  dpkg-dev cmake ninja-build ccache perl make util-linux libasio-dev nlohmann-json3-dev
  libhowardhinnant-date-dev)
for row in "${libraries[@]}"; do
  read -r _ _ keypkg _ <<<"$row"
  packages+=("$keypkg")
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# Another run (or another apt) may hold apt's lock for a while: wait for it.
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@"; }
apt_updated=0
if [ ${#missing[@]} -gt 0 ]; then
  apt_get update -qq
  apt_updated=1
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Source packages --------------------------------------------------------------------------
# The source of the version installed for the Linux build; the cache is keyed by it.
src_version() { dpkg-query -W -f='${source:Version}' "$1"; }

ensure_deb_src() {
  if ! grep -rqs "^Types:.*deb-src\|^deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The same mirrors as the binary packages (Debian's own sources file), for source packages.
    local list=/etc/apt/sources.list.d/debian.sources
    [ -f "$list" ] || { echo "no deb-src entry and no $list to derive one from" >&2; exit 1; }
    sed 's/^Types: deb$/Types: deb-src/' "$list" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/quarn-debian-src.sources >/dev/null
    apt_updated=0
  fi
  if [ $apt_updated -eq 0 ]; then
    apt_get update -qq
    apt_updated=1
  fi
}

# fetch_source <source package> <version>: prints the unpacked folder.
fetch_source() {
  local name=$1 version=$2 dir="$deps/src/$1-${2#*:}"
  if [ ! -d "$dir" ]; then
    ensure_deb_src >&2
    local tmp
    tmp=$(mktemp -d "$deps/src/fetch.XXXXXX")
    chmod 755 "$tmp"
    # The installed version's source, or the newest one the mirror has (a security update's
    # source may be listed and not served). Debian's patches are applied.
    local v
    for v in "$version" $(apt-cache showsrc --only-source "$name" | sed -n 's/^Version: //p' | sort -rVu); do
      (cd "$tmp" && apt-get source -qq --download-only "$name=$v" >/dev/null 2>&1) && break
      rm -f "$tmp"/*
    done
    (cd "$tmp" && dpkg-source -x ./*.dsc unpacked >/dev/null 2>&1) || { echo "no source of $name to be had" >&2; exit 1; }
    mv "$tmp/unpacked" "$dir"
    rm -rf "$tmp"
  fi
  echo "$dir"
}

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
cmake_dep() { # cmake_dep <source dir> <build dir> [cmake options…]
  local src=$1 bdir=$2
  shift 2
  rm -rf "$bdir"
  cmake -S "$src" -B "$bdir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUARN_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$bdir.log" 2>&1 || { cat "$bdir.log"; return 1; }
  cmake --build "$bdir" -j "$jobs" >>"$bdir.log" 2>&1 || { tail -50 "$bdir.log"; return 1; }
  cmake --install "$bdir" >>"$bdir.log" 2>&1 || { tail -50 "$bdir.log"; return 1; }
  rm -rf "$bdir"
}

# stamp <name> <installed package whose source version keys it> <build function>: the file that
# says the library is built, keyed by the source version and by the build steps (a changed
# option rebuilds the library).
stamp() {
  local version recipe
  version=$(src_version "$2")
  recipe=$(declare -f "$3" | sha1sum | cut -c1-8)
  echo "$deps/stamps/$1-${version#*:}-$recipe"
}

# dep <name> <source package> <installed package whose source version keys it> <build function>
dep() {
  local name=$1 srcpkg=$2 keypkg=$3 fn=$4 version done_stamp
  done_stamp=$(stamp "$name" "$keypkg" "$fn")
  [ -f "$done_stamp" ] && return 0
  version=$(src_version "$keypkg")
  local started=$SECONDS
  echo "building $name $version for Windows"
  local dir
  dir=$(fetch_source "$srcpkg" "$version")
  rm -f "$deps/stamps/$name-"*
  "$fn" "$dir" "$deps/build-$name"
  touch "$done_stamp"
  echo "built $name in $((SECONDS - started)) s"
}

build_bzip2() { # bzip2 has only a Makefile for the host; its library is seven C files.
  local src=$1 b=$2 f
  rm -rf "$b" && mkdir -p "$b"
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    $host-gcc-posix -O2 -D_FILE_OFFSET_BITS=64 -c "$src/$f.c" -o "$b/$f.o"
  done
  rm -f "$prefix/lib/libbz2.a"
  $host-ar rcs "$prefix/lib/libbz2.a" "$b"/*.o
  cp "$src/bzlib.h" "$prefix/include/"
  rm -rf "$b"
}
build_zstd() {
  cmake_dep "$1/build/cmake" "$2" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=ON
}
build_xz() {
  cmake_dep "$1" "$2" -DBUILD_TESTING=OFF -DENABLE_NLS=OFF
}
build_openssl() {
  local src=$1 b=$2
  rm -rf "$b" && cp -a "$src" "$b"
  (cd "$b" && ./Configure mingw64 no-shared no-tests no-engine no-module \
      --cross-compile-prefix=$host- --prefix="$prefix" --libdir=lib CC=gcc-posix CXX=g++-posix >"$b.log" 2>&1 &&
    make -j "$jobs" build_libs >>"$b.log" 2>&1 && make install_dev >>"$b.log" 2>&1) || { tail -50 "$b.log"; return 1; }
  rm -rf "$b"
}
build_nghttp2() {
  # MinGW has both clock_gettime and GetTickCount64, and this version's time source then calls a
  # function it left out: the system's tick count is used.
  cmake_dep "$1" "$2" -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF -DENABLE_DOC=OFF \
    -DHAVE_CLOCK_GETTIME=0
}
build_curl() {
  # No CA bundle or folder: a path found on this Linux host means nothing on Windows, where
  # Schannel's own store holds the trusted roots.
  cmake_dep "$1" "$2" -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DUSE_NGHTTP2=ON -DCURL_ZLIB=ON \
    -DZLIB_USE_STATIC_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_STATIC_CRT=OFF \
    -DCMAKE_C_FLAGS=-DNGHTTP2_STATICLIB
}
build_icu() { # Only ICU's common library, with its stub data: the case mapping the core uses is
  # compiled into it, and the 30 MB data library would need a native tool build first.
  local src=$1/source b=$2 f
  rm -rf "$b" && mkdir -p "$b"
  (cd "$src" && ls common/*.cpp stubdata/stubdata.cpp) | xargs -P "$jobs" -I{} sh -c \
    'o="$1/$(echo "$2" | tr / _).o"; '"$host"'-g++-posix -std=c++17 -O2 -DU_COMMON_IMPLEMENTATION \
      -DU_STATIC_IMPLEMENTATION -DU_ATTRIBUTE_DEPRECATED= -I"$3/common" -c "$3/$2" -o "$o"' _ "$b" {} "$src"
  rm -f "$prefix/lib/libicuuc.a"
  $host-ar rcs "$prefix/lib/libicuuc.a" "$b"/*.o
  rm -rf "$prefix/include/unicode" && cp -r "$src/common/unicode" "$prefix/include/unicode"
  local version=${1##*/icu-}
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/icu-uc.pc" <<PC
prefix=$prefix
Name: icu-uc
Description: ICU common library (case mapping, stub data)
Version: ${version%%-*}
Cflags: -I\${prefix}/include -DU_STATIC_IMPLEMENTATION
Libs: -L\${prefix}/lib -licuuc
PC
  rm -rf "$b"
}
build_fmt() {
  cmake_dep "$1" "$2" -DFMT_TEST=OFF -DFMT_DOC=OFF
}
build_spdlog() {
  cmake_dep "$1" "$2" -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF \
    -DSPDLOG_BUILD_BENCH=OFF -DSPDLOG_BUILD_SHARED=OFF -DCMAKE_PREFIX_PATH="$prefix"
}
build_googletest() {
  cmake_dep /usr/src/googletest "$2" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
}

# Header-only libraries: the Linux packages' headers are the same for every target.
header_links=(nlohmann asio asio.hpp date)
link_headers() {
  local h
  for h in "${header_links[@]}"; do
    [ -e "$prefix/include/$h" ] || ln -s "/usr/include/$h" "$prefix/include/$h"
  done
  if [ ! -d "$prefix/share/cmake/nlohmann_json" ]; then
    mkdir -p "$prefix/share/cmake"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  fi
}

# Whether every library of this run's recipes is in the cache.
libraries_ready() {
  local row name keypkg fn h
  for h in "${header_links[@]}"; do [ -e "$prefix/include/$h" ] || return 1; done
  [ -d "$prefix/share/cmake/nlohmann_json" ] || return 1
  for row in "${libraries[@]}"; do
    read -r name _ keypkg fn <<<"$row"
    [ -f "$(stamp "$name" "$keypkg" "$fn")" ] || return 1
  done
}

# Runs on one machine share the cache (other work trees, CI). A run reads the cache, from the
# check of its libraries to the last link of its programs, under a shared lock (use.lock); one
# that finds a library missing builds it under build.lock, which one run holds at a time, and
# replaces libraries only once no run reads the cache (use.lock alone). A run that waited for
# another's build finds the libraries there and builds nothing.
exec 8>"$deps/build.lock" 9>"$deps/use.lock"
take() { # take <fd> -s|-x: waits, saying so, while another run holds it
  flock -n "$2" "$1" || {
    echo "waiting for another scripts/windows.sh run that uses $deps"
    flock "$2" "$1"
  }
}

dep_started=$SECONDS
take 9 -s
until libraries_ready; do
  flock -u 9
  take 8 -x
  if ! libraries_ready; then
    take 9 -x
    link_headers
    for row in "${libraries[@]}"; do
      # shellcheck disable=SC2086 # the row's four words
      dep $row
    done
    flock -u 9
  fi
  flock -u 8
  take 9 -s
done
exec 8>&-
echo "windows libraries ready in $((SECONDS - dep_started)) s ($prefix)"

# --- The core, quarn-cli.exe and the tests ----------------------------------------------------
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

build_started=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUARN_WINDOWS_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_BUILD_BENCH=OFF >/dev/null
# A fresh Wine prefix for every run: nothing from an earlier run (credentials, registry values,
# roaming files) can make a test pass.
# One Wine server for the whole run, with the prefix's system processes already started: tests
# that start at the same moment do not each race to bring them up.
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# (The Wine processes that stay do not inherit the cache's lock.)
wineserver -p 9>&-
wineboot -i >/dev/null 2>&1 9>&- || true
wine cmd /c exit >/dev/null 2>&1 9>&- || true
ninja -C "$build" -j "$jobs"
exec 9>&- # the programs are linked: the cache is no longer read
echo "windows build done in $((SECONDS - build_started)) s"
[ $build_only -eq 1 ] && exit 0

test_started=$SECONDS
status=0
ctest --test-dir "$build" --output-on-failure -j 8 || status=$?
echo "windows tests done in $((SECONDS - test_started)) s"
exit $status
