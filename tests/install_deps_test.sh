#!/usr/bin/env bash
# The README's first command on a copy of the set-up, with apt-get, dpkg-query, npm, cmake and
# the built program replaced by recorders that log their arguments: it asks apt for the
# program's packages and for no server and no test tool, installs the front-end tools, and as
# root does so as the owner of the tree, also from a shell with a user's PATH.
#   install_deps_test.sh <source folder>
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
tree="$scratch/tree"
stubs="$scratch/stubs"
log="$scratch/calls.log"
mkdir -p "$tree/scripts" "$tree/frontend" "$tree/build/src/main" "$stubs"
cp "$source_dir/scripts/install-deps.sh" "$tree/scripts/"
cp "$source_dir/frontend/package-lock.json" "$tree/frontend/"
: >"$log"
chmod 666 "$log"

recorder() {
  printf '#!/bin/sh\necho "%s uid=$(id -u) $*" >>%s\n%s\n' "$1" "$log" "${2:-}" >"$3"
  chmod 755 "$3"
}
recorder apt-get "" "$stubs/apt-get"
recorder sudo 'exec "$@"' "$stubs/sudo"
# Nothing is installed.
recorder dpkg-query "exit 1" "$stubs/dpkg-query"
recorder npm "mkdir -p node_modules" "$stubs/npm"
recorder cmake "" "$stubs/cmake"
recorder varnek-overlay "" "$tree/build/src/main/varnek-overlay"

fail() {
  echo "FAIL: $*" >&2
  echo "--- calls:" >&2
  cat "$log" >&2
  exit 1
}

# The first shell block of the README that runs the set-up.
first_command="$(awk '/^```sh$/ { block = ""; inside = 1; next }
                      /^```$/ { if (inside && block ~ /install-deps[.]sh/) { print block; exit }
                                inside = 0; next }
                      inside { block = block $0 "\n" }' "$source_dir/README.md")"
[[ $first_command == *"scripts/install-deps.sh"* ]] || fail "the README runs no set-up"

# As root, the tree belongs to a user, as a clone of the user's own does.
owner_uid="$(id -u)"
if [[ $owner_uid -eq 0 ]]; then
  owner_uid="$(id -u nobody)"
  chown -R nobody: "$tree"
fi

# A user's PATH, without the sbin folders, as `su -c` without `-` keeps it.
(cd "$tree" && PATH="$stubs:/usr/local/bin:/usr/bin:/bin" bash -c "$first_command") \
  >"$scratch/output" 2>&1 ||
  fail "the first command failed: $(cat "$scratch/output")"

asked="$(grep '^apt-get .* install ' "$log" | sed 's/.* install //')" || fail "apt installed nothing"
for program_package in g++ cmake libwebkit2gtk-4.1-dev libgtk-3-dev libayatana-appindicator3-dev \
                       libssh2-1-dev libcurl4-openssl-dev; do
  grep -qw -- "$program_package" <<<"$asked" || fail "apt was not asked for $program_package"
done
for tool in openssh-server proftpd vsftpd pure-ftpd pyftpdlib tesseract qemu-user xvfb xdotool \
            imagemagick gtest gmock benchmark clang; do
  for package in $asked; do
    [[ $package != *"$tool"* ]] || fail "the program's set-up asks apt for $package"
  done
done

grep -q "^npm uid=$owner_uid ci " "$log" || fail "npm ci did not run as the tree's owner ($owner_uid)"
stamp="$tree/frontend/node_modules/.installed-lock.sha256"
[[ $(stat -c %u "$stamp") -eq $owner_uid ]] || fail "the front-end stamp is not the owner's"
grep -q '^cmake .*--build build' "$log" || fail "the first command built nothing"
grep -q '^varnek-overlay ' "$log" || fail "the first command did not start the overlay"
echo "the first command asks apt for: $asked"
