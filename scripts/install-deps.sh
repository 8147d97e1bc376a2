#!/usr/bin/env bash
# Installs the Debian packages that the program needs to build and run, and the front-end tools
# (from the npm registry). With --tests, also what the tests, the fuzz targets and the
# benchmarks need: their libraries, their tools and the real peers they start on loopback. The
# services that come with the tests' packages are left disabled and stopped: the tests start
# servers of their own. Safe to run again.
#   install-deps.sh [--tests]
set -euo pipefail

tests=false
case "${1:-}" in
  "") ;;
  --tests) tests=true ;;
  *)
    echo "usage: install-deps.sh [--tests]" >&2
    exit 2
    ;;
esac

program_packages=(
  # build
  cmake g++ make pkg-config ca-certificates
  nlohmann-json3-dev libasio-dev libsodium-dev libpcre2-dev libssh2-1-dev libssl-dev
  zlib1g-dev libbrotli-dev libcurl4-openssl-dev
  # desktop shell and platform
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libx11-xcb-dev libxext-dev libxtst-dev libxrandr-dev
  libxcomposite-dev libxdamage-dev libxcb-shm0-dev
  # frontend build
  nodejs npm
  # links open in the desktop's browser
  xdg-utils
)
test_packages=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets (libFuzzer is in clang's runtime libraries) and the format check
  clang libclang-rt-dev clang-format
  # real peers and tools used by the tests
  curl openssl minisign proftpd-core proftpd-mod-crypto python3-pyftpdlib python3-openssl
  openssh-server openssh-client xvfb xauth xdotool x11-utils x11-xserver-utils xcompmgr
  dbus dbus-x11 imagemagick xclip libglib2.0-bin tesseract-ocr tesseract-ocr-eng python3-gi
  # window managers that the overlay's stacking is tried under
  openbox fluxbox icewm xfwm4 i3-wm dwm
  # user-space file systems that the data and key folders are tried on, and vfat's mkfs
  bindfs fuse3 sshfs fusefat dosfstools
  # the pixel loops' AVX2 and baseline builds, run on an emulated processor; the tests'
  # network namespaces
  qemu-user iproute2
  # an installed copy made to need a library that is missing
  patchelf
)

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
# Root's own tools (runuser, update-rc.d) are in the sbin folders, which a shell of `su -c`
# leaves off a user's PATH.
[[ -n $SUDO ]] || PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"

# The packages of the arguments that are not installed.
missing_of() {
  local p have_node=false
  command -v node >/dev/null && command -v npm >/dev/null && have_node=true
  for p in "$@"; do
    # nodejs from another source may already provide node and npm.
    [[ $have_node == true && ($p == nodejs || $p == npm) ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

apt_install() {
  if [[ -n $SUDO ]] && ! command -v sudo >/dev/null; then
    echo "install-deps.sh: these packages are missing, and installing them needs root or sudo:" \
         "$*" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update && $SUDO apt-get install -y --no-install-recommends "$@"
}

installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort
}

# Disables the services of the given packages and, where systemd runs, stops them: their units
# (systemctl disables an init script of the same name with its unit), or their init scripts
# where there is no systemctl.
disable_services() {
  local files path now=()
  files="$(dpkg-query -L "$@" 2>/dev/null || true)"
  if command -v systemctl >/dev/null; then
    [[ -d /run/systemd/system ]] && now=(--now)
    for path in $(grep -E '^(/usr)?/lib/systemd/system/[^/]+[.](service|socket|timer|path)$' \
                    <<<"$files"); do
      $SUDO systemctl disable "${now[@]}" --quiet "${path##*/}" || true
    done
  else
    for path in $(grep -E '^/etc/init[.]d/[^/]+$' <<<"$files"); do
      $SUDO update-rc.d "${path##*/}" disable >/dev/null || true
    done
  fi
}

mapfile -t missing < <(missing_of "${program_packages[@]}")
((${#missing[@]} == 0)) || apt_install "${missing[@]}"

if $tests; then
  mapfile -t missing < <(missing_of "${test_packages[@]}")
fi
if $tests && ((${#missing[@]})); then
  # While the tests' packages are installed, no package script starts a service (Debian's
  # policy layer, which invoke-rc.d and deb-systemd-invoke ask; a policy already there is left
  # as it is); then the services of every package that came with them are disabled.
  policy=/usr/sbin/policy-rc.d
  own_policy=false
  if [[ ! -e $policy ]] && { [[ -z $SUDO ]] || command -v sudo >/dev/null; }; then
    trap '$SUDO rm -f "$policy"' EXIT
    printf '#!/bin/sh\n# install-deps.sh --tests: no service starts during its install.\nexit 101\n' |
      $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    own_policy=true
  fi
  before="$(installed_packages)"
  status=0
  (apt_install "${missing[@]}") || status=$?
  if $own_policy; then
    $SUDO rm -f "$policy"
    trap - EXIT
  fi
  mapfile -t added < <(comm -13 <(echo "$before") <(installed_packages))
  ((${#added[@]} == 0)) || disable_services "${added[@]}"
  ((status == 0)) || exit "$status"
fi

# The embedded pages are built with the pinned front-end tools, installed again only when the
# lock file has changed since they were. They are installed as the owner of the tree, so that a
# set-up run as root in a user's clone leaves nothing there that the user cannot replace.
frontend="$(cd "$(dirname "${BASH_SOURCE[0]}")/../frontend" && pwd)"
stamp="$frontend/node_modules/.installed-lock.sha256"
lock_hash="$(sha256sum <"$frontend/package-lock.json")"
if [[ ! -f $stamp || $(cat "$stamp") != "$lock_hash" ]]; then
  as_owner=()
  if [[ $(id -u) -eq 0 && $(stat -c %u "$frontend") -ne 0 ]]; then
    owner="$(stat -c %U "$frontend")"
    if [[ $owner == UNKNOWN ]]; then
      echo "install-deps.sh: $frontend belongs to uid $(stat -c %u "$frontend"), which has no" \
           "account: run the set-up as the owner of the tree" >&2
      exit 1
    fi
    # runuser gives the owner's own home, where npm keeps its cache.
    as_owner=(runuser -u "$owner" --)
  fi
  cd "$frontend"
  "${as_owner[@]}" npm ci --no-audit --no-fund
  "${as_owner[@]}" sh -c 'echo "$1" >"$2"' sh "$lock_hash" "$stamp"
fi
