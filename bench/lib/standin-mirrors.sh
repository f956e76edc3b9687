# Shared by the benchmark scripts: stand-in configuration mirrors on loopback, serving a
# document that carries a WireGuard client configuration. Source it; it defines functions only.

# start_standin_mirrors WG_CONF DIR [COMMAND PREFIX…]
# Makes the document from WG_CONF, serves it (run through the prefix, e.g. `ip netns exec
# NS`), waits until the mirrors are listening and sets:
#   mirrors_pid  the server's process, for the caller's clean-up
#   good_mirror  the one mirror that serves the document (the others fail on purpose)
# The CA to trust is DIR/mirrors-ca.pem; the server's messages go to DIR/mirrors.log.
start_standin_mirrors() {
  local wg_conf=$1 dir=$2
  shift 2
  local tools="$root/build"
  "$tools/standins/velmora-standins" mirrors-document --wg-config "$wg_conf" >"$dir/config.json" 2>>"$dir/mirrors.log" &&
    "$tools/tools/velmora-config" make <"$dir/config.json" >"$dir/index.js" 2>>"$dir/mirrors.log" || return 1
  "$@" env TMPDIR="$dir" "$tools/standins/velmora-standins" mirrors --document "$dir/index.js" \
    --ca-out "$dir/mirrors-ca.pem" >"$dir/mirrors.txt" 2>>"$dir/mirrors.log" &
  mirrors_pid=$!
  for _ in $(seq 300); do [ -s "$dir/mirrors.txt" ] && break; sleep 0.1; done
  [ -s "$dir/mirrors.txt" ] || return 1
  good_mirror=$(head -n 1 "$dir/mirrors.txt" | tr ',' '\n' | tail -n 1)
}
