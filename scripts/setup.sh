#!/usr/bin/env bash
# Prepares a Debian 12 machine for DALU TP: Debian packages, a running
# Firebird 3 server whose SYSDBA password is this post's setting (drawn at
# random the first time, never a password built into the program), and a
# build. Safe to run again: every step checks first.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DALU_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache dpkg-dev
  qt6-base-dev libqt6sql6-ibase qt6-charts-dev libqt6opengl6-dev
  firebird3.0-server firebird3.0-utils firebird-dev
  libzip-dev libxlsxwriter-dev libsodium-dev
  qt6-translations-l10n
  poppler-utils p7zip-full python3-openpyxl openssl ca-certificates
  xvfb xauth
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

server_up() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

start_firebird() {
  if server_up; then return; fi
  echo "== starting the Firebird server"
  as_root mkdir -p /run/firebird3.0
  as_root chown firebird:firebird /run/firebird3.0
  as_root su -s /bin/sh firebird -c "/usr/sbin/fbguard -daemon -forever"
  for _ in $(seq 1 100); do server_up && return; sleep 0.2; done
  echo "the Firebird server did not start" >&2
  exit 1
}

build() {
  echo "== building in $BUILD"
  # The compiler cache keys paths relative to the checkout, so another
  # checkout of the same sources on this machine builds from the cache.
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$BUILD" --parallel "$(nproc)"
}

# A folder the server (user firebird) can write to, for scratch databases.
scratch_folder() {
  local dir="${TMPDIR:-/tmp}/dalu-tests"
  mkdir -p "$dir"
  chmod 1777 "$dir"
  echo "$dir"
}

install_packages
start_firebird
build
# This post's secrets, drawn once into the owner-only settings file; then the
# server's SYSDBA password is set to the one drawn.
"$BUILD/src/dalu_admin" init-secrets
"$BUILD/src/dalu_admin" align-password "$(scratch_folder)"
