# Sourced by the scripts that run against the local notification server (the demo, the
# install check):
#   start_notify_server SERVER INFO LIFETIME NAME
# starts the server program SERVER in the background (its pid in server_pid, for the
# caller's exit trap), waits up to 10 s for the address it writes to INFO and sets base_url
# and ca_file. On failure it says why, after "NAME: ", and returns 1.
start_notify_server() {
  local server=$1 info=$2 lifetime=$3 name=$4
  rm -f "$info"
  "$server" --info "$info" --lifetime "$lifetime" &
  server_pid=$!
  for _ in $(seq 100); do
    [ -s "$info" ] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
      echo "$name: the notification server did not start" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ ! -s "$info" ]; then
    echo "$name: the notification server gave no address within 10 s" >&2
    return 1
  fi
  { read -r base_url; read -r ca_file; } <"$info"
  echo "$name: notification server at $base_url"
}
