#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config git ca-certificates
  nlohmann-json3-dev libasio-dev libsodium-dev libpcre2-dev libssh2-1-dev libssl-dev
  zlib1g-dev libbrotli-dev brotli libcurl4-openssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets (libFuzzer is in clang's runtime libraries)
  clang libclang-rt-dev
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
  # the pixel loops' AVX2 and baseline builds, run on an emulated processor; the tests' network
  # namespaces
  qemu-user iproute2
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
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "install-deps.sh: these packages are missing, and installing them needs root or sudo:" \
           "${missing[*]}" >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The embedded pages are built with the pinned front-end tools, installed again only when the
# lock file has changed since they were.
frontend="$(cd "$(dirname "${BASH_SOURCE[0]}")/../frontend" && pwd)"
stamp="$frontend/node_modules/.installed-lock.sha256"
lock_hash="$(sha256sum <"$frontend/package-lock.json")"
if [[ ! -f $stamp || $(cat "$stamp") != "$lock_hash" ]]; then
  (cd "$frontend" && npm ci --no-audit --no-fund)
  echo "$lock_hash" >"$stamp"
fi
