#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config git ca-certificates
  nlohmann-json3-dev libasio-dev libsodium-dev libpcre2-dev libssh2-1-dev libssl-dev
  zlib1g-dev libbrotli-dev brotli libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets (libFuzzer is in clang's runtime libraries)
  clang libclang-rt-14-dev
  # desktop shell and platform
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libx11-xcb-dev libxext-dev libxtst-dev libxrandr-dev
  # frontend build
  nodejs npm
  # real peers and tools used by the tests
  curl openssl minisign proftpd-core proftpd-mod-crypto python3-pyftpdlib openssh-server openssh-client
  xvfb xauth xdotool x11-utils x11-xserver-utils xcompmgr dbus dbus-x11 imagemagick xclip libglib2.0-bin
  tesseract-ocr tesseract-ocr-eng
  python3-gi
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# nodejs from another source may already provide node and npm.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The embedded pages are built with the pinned front-end tools.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ -f "$root/frontend/package-lock.json" ]]; then
  (cd "$root/frontend" && npm ci --no-audit --no-fund)
fi
