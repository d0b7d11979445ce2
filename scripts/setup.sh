#!/usr/bin/env bash
# Installs the Debian packages the launcher and its tests need. Quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libcurl4-openssl-dev libssl-dev libasio-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libhowardhinnant-date-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libsecret-1-dev libwebkit2gtk-4.1-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  openjdk-17-jdk-headless zip unzip p7zip-full
  dbus dbus-x11 gnome-keyring libsecret-tools xvfb xauth webkit2gtk-driver chromium
  hyperfine curl nginx-light time python3 iproute2 g++-mingw-w64-x86-64-posix fonts-noto-color-emoji fonts-noto-core
  clang-19 libclang-rt-19-dev clang-format-19
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
