#!/usr/bin/env bash
# Starts or stops the Samba server of a share that scripts/share_up.sh set up
# in STATE_DIR; the share tests use it to take the server away mid-session.
#   scripts/share_server.sh STATE_DIR start   start smbd and wait until it listens
#   scripts/share_server.sh STATE_DIR stop    end smbd with SIGTERM (KILL after 5 s)
#   scripts/share_server.sh STATE_DIR kill    end smbd at once with SIGKILL, as a crash would
set -uo pipefail
state=$(realpath -m "$1")
action=$2

listening() { (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null; }

# smbd -D runs in a process group of its own, led by the pid in its pid file;
# its per-client processes belong to that group too.
server_group() {
  local pid
  pid=$(cat "$state/run/smbd.pid" 2>/dev/null) || return 1
  grep -qa -- "$state/smb.conf" "/proc/$pid/cmdline" 2>/dev/null && echo "$pid"
}

case $action in
  start)
    group=$(server_group) && kill -0 "$group" 2>/dev/null && exit 0
    smbd -D -s "$state/smb.conf" || exit 1
    for _ in $(seq 100); do listening && exit 0; sleep 0.05; done
    echo "share_server: smbd does not listen on 127.0.0.1:445 (see $state/smbd.log)" >&2
    exit 1
    ;;
  stop | kill)
    group=$(server_group) || exit 0
    [ "$action" = kill ] && signal=KILL || signal=TERM
    kill -"$signal" -- -"$group" 2>/dev/null
    for _ in $(seq 50); do kill -0 -- -"$group" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- -"$group" 2>/dev/null
    rm -f "$state/run/smbd.pid"
    ;;
  *)
    echo "usage: share_server.sh STATE_DIR start|stop|kill" >&2
    exit 2
    ;;
esac
exit 0
