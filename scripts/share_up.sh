#!/usr/bin/env bash
# Starts a private Samba server on 127.0.0.1 that serves a scratch folder as
# Ramdisk_Share, and mounts that share with smbnetfs (a FUSE client over
# libsmbclient, for kernels without a CIFS client).
#   scripts/share_up.sh [STATE_DIR]        (default: build/share; needs root)
# On success it prints, and writes to STATE_DIR/env, the two variables the
# share tests read:
#   KORVANE_TEST_SHARE_SERVER  the folder the server serves (the controller's side)
#   KORVANE_TEST_SHARE_MOUNT   the same share through the mount (the tester's side)
# On failure it says why on stderr, leaves nothing running and exits non-zero.
# scripts/share_down.sh STATE_DIR undoes it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
state=$(realpath -m "${1:-$root/build/share}")

fail() { echo "share_up: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (smbd serves as root and binds port 445)"
[ -c /dev/fuse ] || fail "no /dev/fuse: this machine cannot mount a FUSE file system"
command -v smbd >/dev/null || fail "smbd is not installed (Debian package samba)"
command -v smbnetfs >/dev/null || fail "smbnetfs is not installed (Debian package smbnetfs)"
# A previous run that was not torn down is ended first.
"$root/scripts/share_down.sh" "$state" >/dev/null 2>&1 || true
if (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null; then
  fail "port 445 on 127.0.0.1 is taken by another server (a system Samba service? systemctl stop smbd)"
fi

mkdir -p "$state"/{server,mount,private,lock,state,cache,run,home/.smb}
chmod 700 "$state/private" "$state/home/.smb"
password="korvane-$RANDOM$RANDOM"

cat > "$state/smb.conf" <<EOF
[global]
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  server min protocol = SMB2
  passdb backend = tdbsam:$state/private/passdb.tdb
  private dir = $state/private
  lock directory = $state/lock
  state directory = $state/state
  cache directory = $state/cache
  pid directory = $state/run
  ncalrpc dir = $state/run/ncalrpc
  binddns dir = $state/private/bind-dns
  log file = $state/smbd.log
  max log size = 1000
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  usershare path =

[Ramdisk_Share]
  path = $state/server
  read only = no
  browseable = yes
EOF

printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$state/smb.conf" -s -a root >/dev/null \
  || fail "could not add the Samba user"

"$root/scripts/share_server.sh" "$state" start || {
  "$root/scripts/share_down.sh" "$state" >/dev/null 2>&1 || true
  fail "smbd did not start (see $state/smbd.log)"
}

# smbnetfs reads its settings and libsmbclient's from HOME/.smb, and takes the
# auth line only from a file nobody else can read.
cat > "$state/home/.smb/smb.conf" <<EOF
[global]
  client min protocol = SMB2
  disable netbios = yes
EOF
cat > "$state/home/.smb/smbnetfs.conf" <<EOF
smb_query_browsers "false"
auth "127.0.0.1" "root" "$password"
EOF
chmod 600 "$state/home/.smb/smbnetfs.conf" "$state/home/.smb/smb.conf"
HOME="$state/home" smbnetfs "$state/mount" -o "config=$state/home/.smb/smbnetfs.conf,log_file=$state/smbnetfs.log" \
  || { "$root/scripts/share_down.sh" "$state" >/dev/null 2>&1 || true; fail "smbnetfs could not mount $state/mount"; }

mount_path="$state/mount/127.0.0.1/Ramdisk_Share"
probe=".share_up_probe"
echo probe > "$state/server/$probe"
for _ in $(seq 100); do
  [ "$(cat "$mount_path/$probe" 2>/dev/null)" = probe ] && break
  sleep 0.05
done
if [ "$(cat "$mount_path/$probe" 2>/dev/null)" != probe ]; then
  "$root/scripts/share_down.sh" "$state" >/dev/null 2>&1 || true
  fail "the share is not readable through the mount (see $state/smbnetfs.log, $state/smbd.log)"
fi
rm -f "$state/server/$probe"

cat > "$state/env" <<EOF
KORVANE_TEST_SHARE_SERVER=$state/server
KORVANE_TEST_SHARE_MOUNT=$mount_path
EOF
cat "$state/env"
