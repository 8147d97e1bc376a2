#!/usr/bin/env bash
# Fetches Debian's own nodejs (node 18 on Debian 12, the oldest node the front-end tools run on)
# into a folder with apt-get download, without installing it, and writes there the program
# "node" that runs it: in a mount namespace of its own, where the fetched /usr/share lies over
# the system's, since Debian's node loads some of its own modules from /usr/share/nodejs.
# Prints the path of that program. Needs root, or user namespaces for `unshare --map-root-user`.
#   bash scripts/debian-node.sh <folder>
set -euo pipefail
mkdir -p "$1"
folder="$(cd "$1" && pwd)"
node="$folder/node"
if [[ -x $node ]] && "$node" --version >/dev/null 2>&1; then
  echo "$node"
  exit 0
fi

# The version this project was tried with, else the newest that apt offers of Debian's own
# packaging (a "+dfsg" version: another source's nodejs may be installed or offered too).
version=18.20.4+dfsg-1~deb12u3
if ! apt-cache show "nodejs=$version" >/dev/null 2>&1; then
  version="$(apt-cache madison nodejs | awk -F' *[|] *' '$2 ~ /[+]dfsg/ { print $2; exit }')"
  if [[ -z $version ]]; then
    echo "debian-node.sh: apt offers no Debian nodejs (run apt-get update)" >&2
    exit 1
  fi
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# The names a package depends on: the first of each set of alternatives, without versions.
depends() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed -E 's/[|].*//; s/[(].*//; s/:any//; s/[[:space:]]//g'
}

# nodejs, then whatever it needs that is not installed; libnode comes from the same source.
debs="$folder/debs"
root="$folder/root"
rm -rf "$debs" "$root"
mkdir -p "$debs"
declare -A fetched=()
queue=("nodejs=$version")
while ((${#queue[@]})); do
  wanted="${queue[0]}"
  queue=("${queue[@]:1}")
  name="${wanted%%=*}"
  [[ -z ${fetched[$name]:-} ]] || continue
  fetched[$name]=1
  (cd "$debs" && apt-get download -q -o APT::Sandbox::User=root "$wanted" >/dev/null)
  deb="$(echo "$debs/${name}_"*.deb)"
  dpkg -x "$deb" "$root"
  for dependency in $(depends "$deb"); do
    if [[ $dependency == libnode* ]]; then
      queue+=("$dependency=$version")
    elif ! installed "$dependency"; then
      queue+=("$dependency")
    fi
  done
done

libraries="$(dirname "$(echo "$root"/usr/lib/*/libnode.so.*)")"
map_user=""
[[ $(id -u) -eq 0 ]] || map_user="--map-root-user"
cat >"$node" <<EOF
#!/bin/sh
# Debian's node $version, fetched by scripts/debian-node.sh.
exec unshare --mount $map_user sh -ec '
  mount -t overlay overlay -o lowerdir="$root/usr/share:/usr/share" /usr/share
  LD_LIBRARY_PATH="$libraries" exec "$root/usr/bin/node" "\$@"' node "\$@"
EOF
chmod +x "$node"
if ! "$node" --version >/dev/null; then
  echo "debian-node.sh: Debian's node $version does not run here: it needs root, or user" \
       "namespaces with overlay mounts (unshare --mount --map-root-user)" >&2
  exit 1
fi
echo "$node"
