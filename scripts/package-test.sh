#!/usr/bin/env bash
# Package test: builds the .deb, installs it into a fresh Debian 12 root
# (debootstrap, from the package source this machine uses), then, as a
# member of the site group who is not root, installs the server post with
# the real commands and checks what it changed: owners and modes, the
# database and its server, admin's login, a clerk made with a few rights and
# logged in from another OS account, the daily backup and its alert,
# the update without a key. Takes about five minutes; run as root:
#
#     ./scripts/package-test.sh            (DALU_PACKAGE_TEST_DIR=/var/tmp/...)
#
# What the sandbox cannot do, and what stands in for it:
# - pkexec needs polkitd and D-Bus: a sudo rule for the site's member runs
#   the same command ("dalu_admin install-server", what the installation
#   dialog runs through pkexec);
# - systemd is not PID 1 here: the server is restarted by a script (by its
#   pid file), the timer is enabled offline ("systemctl enable", no --now),
#   the units are checked with "systemd-analyze verify", and the backup
#   service's command runs as its account with the credential systemd would
#   hand it;
# - ufw needs the kernel's firewall: a recorder takes its place and shows the
#   rules asked for.
# The root has its own network and process namespaces: its Firebird server
# listens on 3050 there and never meets this machine's.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DALU_BUILD_DIR:-$ROOT/build}"
WORK="${DALU_PACKAGE_TEST_DIR:-/var/tmp/dalu-package-test}"
R="$WORK/root"
ADMIN_PASSWORD="Chantier-$RANDOM-$RANDOM"

[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap, chroot, namespaces)" >&2; exit 2; }

failures=0
pass() { echo "  ok   $*"; }
fail() { echo "  FAIL $*"; failures=$((failures + 1)); }
check() { local what="$1"; shift; if "$@" >/dev/null 2>&1; then pass "$what"; else fail "$what"; fi; }

INIT=""
cleanup() {
  # The namespace's first process, by its id: everything in it ends with it.
  if [ -n "$INIT" ]; then kill -KILL "$INIT" 2>/dev/null || true; fi
}
trap cleanup EXIT

echo "== package"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null
cmake --build "$BUILD" --target DALU_TP dalu_admin >/dev/null
rm -f "$BUILD"/dalu-tp_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
DEB="$(ls "$BUILD"/dalu-tp_*.deb)"
echo "  $DEB ($(du -h "$DEB" | cut -f1))"
dpkg-deb -f "$DEB" Depends | grep -q 'pkexec | policykit-1' && pass "pkexec is a dependency" || fail "pkexec is a dependency"

echo "== fresh Debian 12 root in $R"
MIRROR="$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
MIRROR="${MIRROR:-http://deb.debian.org/debian}"
rm -rf "$R"
# Downloaded packages are kept between runs (the root is made anew each time).
mkdir -p "$WORK/cache/debootstrap" "$WORK/cache/apt"
debootstrap --variant=minbase --cache-dir="$WORK/cache/debootstrap" bookworm "$R" "$MIRROR" \
  >"$WORK/debootstrap.log" 2>&1
cp "$WORK"/cache/apt/*.deb "$R/var/cache/apt/archives/" 2>/dev/null || true
rm -f "$R/etc/apt/sources.list"
cp /etc/apt/sources.list.d/debian.sources "$R/etc/apt/sources.list.d/"
cp /etc/resolv.conf "$R/etc/resolv.conf"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n::1 ip6-localhost ip6-loopback\n' "$(hostname)" >"$R/etc/hosts"
# Maintainer scripts start no service in the root.
printf '#!/bin/sh\nexit 101\n' >"$R/usr/sbin/policy-rc.d"
chmod 755 "$R/usr/sbin/policy-rc.d"
# Every process of the root runs in a process namespace of its own: the
# server package's scripts stop "their" server by name, which must never
# reach this machine's.
ISOLATED() { unshare --pid --fork --mount --mount-proc="$R/proc" chroot "$R" "$@"; }
ISOLATED apt-get update -q >"$WORK/apt.log" 2>&1
# The database server first, as on a machine that ran it before the
# program, then what the package depends on (no recommended package).
ISOLATED env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  firebird3.0-server firebird3.0-utils sudo systemd >>"$WORK/apt.log" 2>&1
ISOLATED env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -q --no-install-recommends \
  "$(dpkg-deb -f "$DEB" Depends)" >>"$WORK/apt.log" 2>&1
cp "$R"/var/cache/apt/archives/*.deb "$WORK/cache/apt/" 2>/dev/null || true

echo "== namespaces (own network, own processes) and the server running"
unshare --pid --fork --net --mount --mount-proc="$R/proc" chroot "$R" /bin/sleep infinity &
UNSHARE=$!
for _ in $(seq 50); do INIT="$(ps -o pid= --ppid "$UNSHARE" | tr -d ' ')"; [ -n "$INIT" ] && break; sleep 0.1; done
nsenter -t "$INIT" -n ip link set lo up
IN() { nsenter -t "$INIT" -p -m -n -r -w "$@"; }
# Restarts the root's server by its pid file (systemctl's part on a real post).
cat >"$R/usr/local/sbin/redemarrer-firebird" <<'EOF'
#!/bin/sh
# The pid file holds the server's pid; its guardian is its parent.
pid=$(cat /run/firebird3.0/fbguard.pid 2>/dev/null)
if [ -n "$pid" ] && [ -d "/proc/$pid" ]; then
  guard=$(awk '/^PPid:/ {print $2}' "/proc/$pid/status")
  kill "$guard" "$pid" 2>/dev/null
  for _ in $(seq 50); do [ -d "/proc/$pid" ] || [ -d "/proc/$guard" ] || break; sleep 0.2; done
  kill -KILL "$guard" "$pid" 2>/dev/null
  while [ -d "/proc/$pid" ]; do sleep 0.2; done
fi
mkdir -p /run/firebird3.0 && chown firebird:firebird /run/firebird3.0
su -s /bin/sh firebird -c "/usr/sbin/fbguard -daemon -forever -pidfile /run/firebird3.0/fbguard.pid"
sleep 1
EOF
# Stands in for ufw: says what it was asked.
cat >"$R/usr/local/sbin/ufw-enregistre" <<'EOF'
#!/bin/sh
echo "ufw $*" >>/var/log/ufw-enregistre.log
EOF
chmod 755 "$R/usr/local/sbin/redemarrer-firebird" "$R/usr/local/sbin/ufw-enregistre"
IN /usr/local/sbin/redemarrer-firebird

echo "== dpkg -i $(basename "$DEB") (its dependencies installed above, no network here)"
cp "$DEB" "$R/tmp/"
IN env DEBIAN_FRONTEND=noninteractive dpkg -i "/tmp/$(basename "$DEB")" >>"$WORK/apt.log" 2>&1
IN sh -c 'useradd -m -s /bin/sh chef && useradd -m -s /bin/sh secretaire &&
  adduser chef dalu_tp && adduser secretaire dalu_tp' >/dev/null
# pkexec's place: the site's member may run the set-up tool as root.
echo 'chef ALL=(root) NOPASSWD: /usr/bin/dalu_admin' >"$R/etc/sudoers.d/dalu-tp"
chmod 440 "$R/etc/sudoers.d/dalu-tp"

echo "== package contents"
st() { IN stat -c '%U:%G %a' "$1"; }
check "programs owned by root, 755" test "$(st /opt/DALU_TP/DALU_TP) $(st /opt/DALU_TP/dalu_admin) $(st /opt/DALU_TP)" = "root:root 755 root:root 755 root:root 755"
check "dalu_admin on the PATH" test "$(IN readlink /usr/bin/dalu_admin)" = /opt/DALU_TP/dalu_admin
file "$R/opt/DALU_TP/DALU_TP" | grep -q ', stripped' && pass "programs stripped ($(du -h "$R/opt/DALU_TP/DALU_TP" | cut -f1))" || fail "programs stripped"
check "a member cannot replace dalu_admin" sh -c "! nsenter -t $INIT -p -m -n -r -w su chef -c 'cp /bin/true /opt/DALU_TP/dalu_admin || mv /opt/DALU_TP/dalu_admin /tmp/x'"
IN systemd-analyze verify /lib/systemd/system/dalu-sauvegarde.service /lib/systemd/system/dalu-sauvegarde.timer >"$WORK/verify.log" 2>&1 \
  && pass "systemd-analyze verify of the backup units" || { fail "systemd-analyze verify"; cat "$WORK/verify.log"; }

echo "== server post, by chef (member of dalu_tp, not root)"
RUN_INSTALL() {
  printf '%s\n' "$ADMIN_PASSWORD" | IN su chef -c "sudo /usr/bin/dalu_admin install-server /opt/DALU_TP --admin-password-stdin \
    --restart '$1' --firewall '/usr/local/sbin/ufw-enregistre allow proto tcp from {FROM} to any port 3050,{AUXPORT} comment DALU_TP' \
    --networks 192.168.50.0/24 --timer 'systemctl enable dalu-sauvegarde.timer'"
}
echo "-- a first attempt whose server restart fails"
if RUN_INSTALL /bin/false >"$WORK/install1.log" 2>&1; then fail "a failed restart stops the installation"; else
  grep -q '« /bin/false » a échoué' "$WORK/install1.log" && pass "the failed step is said with its command" || fail "failed step said"
fi
sed 's/^/     /' "$WORK/install1.log"
echo "-- taken up again"
if RUN_INSTALL /usr/local/sbin/redemarrer-firebird >"$WORK/install2.log" 2>&1; then pass "installation of the server post"; else fail "installation of the server post"; fi
sed 's/^/     /' "$WORK/install2.log"

echo "== what it changed"
check "ARCHIVE root:dalu_tp 2775" test "$(st /opt/DALU_TP/ARCHIVE)" = "root:dalu_tp 2775"
check "Updates root:dalu_tp 2775" test "$(st /opt/DALU_TP/Updates)" = "root:dalu_tp 2775"
check "DOC_OUVRIER root:dalu_tp 2770" test "$(st /opt/DALU_TP/DOC_OUVRIER)" = "root:dalu_tp 2770"
check "BASE firebird:dalu_tp 2770" test "$(st /opt/DALU_TP/BASE)" = "firebird:dalu_tp 2770"
check "database owned by the server's account" test "$(IN stat -c %U /opt/DALU_TP/BASE/BASE_TP.FDB)" = firebird
check "post secrets root:dalu_tp 640" test "$(st /etc/dalu-tp/poste.conf)" = "root:dalu_tp 640"
check "SYSDBA password stays root's only" test "$(st /etc/firebird/3.0/SYSDBA.password)" = "root:root 600"
check "no password on any output" sh -c "! grep -q -- '$ADMIN_PASSWORD' $WORK/install1.log $WORK/install2.log"
check "configuration file written" IN grep -q '^BASE=/opt/DALU_TP/BASE/BASE_TP.FDB' /opt/DALU_TP/SERVEUR_DALU_FB.ini
check "VIDE.zip made" IN test -s /opt/DALU_TP/ARCHIVE/VIDE.zip
check "server opened: RemoteAuxPort = 3051" IN grep -q '^RemoteAuxPort = 3051' /etc/firebird/3.0/firebird.conf
GROUP_ID="$(IN getent group dalu_tp | cut -d: -f3)"
check "the running server is a member of dalu_tp" IN sh -c "grep '^Groups:' /proc/\$(cat /run/firebird3.0/fbguard.pid)/status | grep -qw $GROUP_ID"
check "firewall asked for the local network only" IN grep -q 'from 192.168.50.0/24 to any port 3050,3051' /var/log/ufw-enregistre.log
check "timer enabled" IN test -L /etc/systemd/system/timers.target.wants/dalu-sauvegarde.timer
for w in 'ajouté au groupe dalu_tp' 'ouvert à toutes les adresses' 'Pare-feu' 'minuteur système' 'redémarré'; do
  check "closing output lists: $w" grep -q "$w" "$WORK/install2.log"
done
check "a second member writes in ARCHIVE (group kept)" IN su secretaire -c 'touch /opt/DALU_TP/ARCHIVE/essai && test "$(stat -c %G /opt/DALU_TP/ARCHIVE/essai)" = dalu_tp'
IN rm -f /opt/DALU_TP/ARCHIVE/essai

echo "== admin's login on the server"
ISQL() { IN su secretaire -c "echo 'select current_user from rdb\$database;' | isql-fb -q $1 127.0.0.1:/opt/DALU_TP/BASE/BASE_TP.FDB"; }
# The program's users keep their case on the server: "admin" is a quoted name.
ISQL "-user '\"admin\"'" >"$WORK/isql-nopw.log" 2>&1 && fail "admin refused without a password" || pass "admin refused without a password"
ISQL "-user '\"admin\"' -password '$ADMIN_PASSWORD'" >"$WORK/isql-pw.log" 2>&1 && grep -qi admin "$WORK/isql-pw.log" \
  && pass "admin logs in with his password" \
  || { fail "admin logs in with his password (the database user made by security::prepareDatabase)"; sed 's/^/     /' "$WORK/isql-pw.log"; }

echo "== a user with a few rights, logged in from a second OS account"
# chef (the site's member who installed) makes the clerk through admin's
# login, as the users screen does; secretaire, another OS user of the post,
# logs in as him with the program's own login and is held to his rights.
CLERK="Samira Benali"
CLERK_PASSWORD="Caisse-$RANDOM-$RANDOM"
DB=/opt/DALU_TP/BASE/BASE_TP.FDB
printf '%s\n%s\n' "$ADMIN_PASSWORD" "$CLERK_PASSWORD" \
  | IN su chef -c "dalu_admin add-user '$CLERK' $DB --tasks B_Achat,B_Encaisse_Decaisse" >"$WORK/adduser.log" 2>&1 \
  && pass "chef makes \"$CLERK\" with two rights" \
  || { fail "chef makes \"$CLERK\" with two rights"; sed 's/^/     /' "$WORK/adduser.log"; }
printf '%s\n' "$CLERK_PASSWORD" | IN su secretaire -c "dalu_admin login-check '$CLERK' $DB" >"$WORK/login.log" 2>&1 \
  && grep -q "connecté en tant que $CLERK ; droits : B_Achat, B_Encaisse_Decaisse$" "$WORK/login.log" \
  && pass "secretaire logs in as \"$CLERK\" and holds her two rights" \
  || { fail "secretaire logs in as \"$CLERK\""; sed 's/^/     /' "$WORK/login.log"; }
printf 'mauvais\n' | IN su secretaire -c "dalu_admin login-check '$CLERK' $DB" >"$WORK/login-bad.log" 2>&1 \
  && fail "a wrong password is refused" \
  || { grep -q "mot de passe incorrect" "$WORK/login-bad.log" && pass "a wrong password is refused in French" || fail "refusal said in French"; }
CLERK_SQL() { IN su secretaire -c "echo \"$1\" | isql-fb -q -user '\"$CLERK\"' -password '$CLERK_PASSWORD' 127.0.0.1:$DB"; }
CLERK_SQL "delete from OUVRIER;" >"$WORK/clerk-sql.log" 2>&1 || true
grep -q "no permission" "$WORK/clerk-sql.log" && pass "the server refuses her what her rights do not give (workers)" \
  || { fail "the server refuses her a supplier"; sed 's/^/     /' "$WORK/clerk-sql.log"; }
check "no password on any output" sh -c "! grep -q -- '$CLERK_PASSWORD' $WORK/adduser.log $WORK/login.log"

echo "== daily backup, as the service runs it (account firebird, credential from systemd)"
BACKUP() {
  IN sh -c 'd=/run/credentials/dalu-sauvegarde.service; mkdir -p $d && cp /etc/firebird/3.0/SYSDBA.password $d/sysdba &&
    chown firebird $d/sysdba && chmod 400 $d/sysdba && mkdir -p /var/lib/dalu-tp && chown firebird:dalu_tp /var/lib/dalu-tp && chmod 2770 /var/lib/dalu-tp'
  IN su -s /bin/sh firebird -g dalu_tp -c "CREDENTIALS_DIRECTORY=/run/credentials/dalu-sauvegarde.service \
    /opt/DALU_TP/dalu_admin backup --label AUTO --keep 7 --program-folder /opt/DALU_TP --alert-folder /var/lib/dalu-tp"
}
BACKUP >"$WORK/backup1.log" 2>&1 && grep -q 'vérifiée' "$WORK/backup1.log" && pass "backup made and verified" \
  || { fail "backup made and verified"; sed 's/^/     /' "$WORK/backup1.log"; }
IN chmod 0555 /opt/DALU_TP/ARCHIVE
BACKUP >"$WORK/backup2.log" 2>&1 && fail "unwritable ARCHIVE: the backup fails" || pass "unwritable ARCHIVE: the backup fails"
grep -q 'journal des sauvegardes ne peut pas être écrit' "$WORK/backup2.log" && pass "said on the error output (the journal)" || fail "said on the error output"
check "alert left for the program in /var/lib/dalu-tp" IN test -s /var/lib/dalu-tp/sauvegardes-auto.alerte
sed 's/^/     /' "$WORK/backup2.log"
IN chmod 2775 /opt/DALU_TP/ARCHIVE

echo "== update without the vendor's key"
IN sh -c 'cp /opt/DALU_TP/DALU_TP /opt/DALU_TP/Updates/DALU_TP && echo AAAA > /opt/DALU_TP/Updates/DALU_TP.sig'
IN su chef -c 'sudo /usr/bin/dalu_admin install-update /opt/DALU_TP' >"$WORK/update.log" 2>&1 || true
grep -q 'aucune clé de signature' "$WORK/update.log" && pass "install-update says there is no key" || fail "install-update says there is no key"
check "the copy in Updates is kept" IN test -s /opt/DALU_TP/Updates/DALU_TP

echo
if [ "$failures" -eq 0 ]; then echo "package test: every check passed"; else echo "package test: $failures check(s) failed"; fi
[ "$failures" -eq 0 ]
