#!/usr/bin/env bash
# Sets this machine up, prepares the program folder with a database and starts
# DALU TP. The program folder is $DALU_HOME (default /opt/DALU_TP).
#
# With --demo it opens the demonstration site instead: a small contractor made
# up by the program's own generator, in a folder of its own ($DALU_DEMO_HOME,
# default /opt/DALU_TP_DEMO) with its own database file DEMO_DALU_TP.FDB and
# its own SERVEUR_DALU_FB.ini. The site's folder is not touched.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DALU_BUILD_DIR:-$ROOT/build}"
DEMO=""
if [ "${1:-}" = "--demo" ]; then DEMO=1; fi
if [ -n "$DEMO" ]; then
  HOME_DIR="${DALU_DEMO_HOME:-/opt/DALU_TP_DEMO}"
else
  HOME_DIR="${DALU_HOME:-/opt/DALU_TP}"
fi

"$ROOT/scripts/setup.sh"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

echo "== program folder $HOME_DIR"
as_root mkdir -p "$HOME_DIR/BASE" "$HOME_DIR/ARCHIVE" "$HOME_DIR/Updates"
as_root chown "$(id -u):$(id -g)" "$HOME_DIR" "$HOME_DIR/ARCHIVE" "$HOME_DIR/Updates"
# The server opens the database file as its own user.
as_root chown firebird:firebird "$HOME_DIR/BASE"
install -m 0755 "$BUILD/src/DALU_TP" "$HOME_DIR/DALU_TP"

if [ -n "$DEMO" ]; then DB="$HOME_DIR/BASE/DEMO_DALU_TP.FDB"; else DB="$HOME_DIR/BASE/BASE_TP.FDB"; fi
# admin is a user of the database server and never has an empty password:
# DALU_ADMIN_PASSWORD when given, else one drawn now and shown this once.
if [ -n "${DALU_ADMIN_PASSWORD:-}" ]; then
  ADMIN_PASSWORD="$DALU_ADMIN_PASSWORD"; SHOWN=""
else
  ADMIN_PASSWORD="$(openssl rand -base64 15 | tr -d '/+=')"
  SHOWN="$ADMIN_PASSWORD"
fi
KEPT=""
if [ -n "$DEMO" ]; then
  if [ -f "$DB" ]; then KEPT=1; fi
  # The server's users serve all its databases: an admin that a site on this
  # server has already keeps his password.
  OUT="$(printf '%s\n' "$ADMIN_PASSWORD" | "$BUILD/src/dalu_admin" create-demo "$DB" --admin-password-stdin)"
  printf '%s\n' "$OUT"
  if printf '%s' "$OUT" | grep -q "admin garde"; then KEPT=1; fi
else
  printf '%s\n' "$ADMIN_PASSWORD" | "$BUILD/src/dalu_admin" create-database "$DB" --admin-password-stdin
fi
if [ ! -f "$HOME_DIR/SERVEUR_DALU_FB.ini" ]; then
  printf '[SERVEUR_DALU_FB]\nIP=127.0.0.1\nBASE=%s\n' "$DB" > "$HOME_DIR/SERVEUR_DALU_FB.ini"
fi

if [ -n "$KEPT" ]; then
  echo "Log in as \"admin\" with the password he already has on this server."
elif [ -n "$SHOWN" ]; then
  echo "Log in as \"admin\" with the password: $SHOWN (shown this once; change it from \"Utilisateur\")"
else
  echo "Log in as \"admin\" with DALU_ADMIN_PASSWORD."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<TXT
No display here. To run DALU TP under a virtual display (a window manager
places and sizes the windows; without one they open small and uncentred):
  apt-get install xvfb openbox
  Xvfb :99 -screen 0 1600x900x24 & export DISPLAY=:99
  openbox &
  (cd "$HOME_DIR" && ./DALU_TP)
TXT
  exit 0
fi
echo "== starting DALU TP"
cd "$HOME_DIR" && exec ./DALU_TP
