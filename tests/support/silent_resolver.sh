#!/bin/sh
# Runs a command where name lookups never get an answer: in mount and network namespaces of
# its own, /etc/resolv.conf names a resolver behind a network device that no process reads
# (a tun device without its owner), so every query vanishes without a reply or an error and
# each lookup lasts the resolver's whole time-out. A refused port or a missing route would
# fail the lookup at once instead. The machine's files and network stay as they are; the
# namespaces end with the command.
#   silent_resolver.sh SECONDS COMMAND [ARG...]
# SECONDS: how long one lookup lasts ("options timeout:SECONDS attempts:1"), handed to the
# command as TARVIK_TEST_LOOKUP_SECONDS. Exits 77 (ctest's skip code here) where the
# namespaces or the device cannot be made, with the reason.
#
# A program under Wine fits too: its lookups run in its own process, inside the namespaces,
# and the wine server outside stays reachable through its socket's path. Its sockets are the
# server's, though, so no resolver inside the namespaces could be one of its sockets.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 SECONDS COMMAND [ARG...]" >&2
  exit 2
fi
skip() {
  echo "skipped: $*"
  exit 77
}
command -v ip >/dev/null 2>&1 || skip "no ip command (Debian package iproute2)"
unshare --mount --net true 2>/dev/null || skip "no private mount and network namespaces here"
exec unshare --mount --net --propagation private sh -eu -c '
  seconds=$1
  shift
  if ! ip tuntap add dev swallow mode tun 2>/dev/null; then
    echo "skipped: no tun device here"
    exit 77
  fi
  ip address add 10.53.0.1/24 dev swallow
  ip link set swallow up
  conf=$(mktemp)
  printf "nameserver 10.53.0.2\noptions timeout:%s attempts:1\n" "$seconds" >"$conf"
  mount --bind "$conf" /etc/resolv.conf
  rm -f "$conf"
  TARVIK_TEST_LOOKUP_SECONDS=$seconds exec "$@"
' silent_resolver "$@"
