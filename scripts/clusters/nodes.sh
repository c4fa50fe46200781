# Shared by the MariaDB cluster scripts (galera.sh, spider.sh), which keep
# each server N in $top/nN with its process id in $top/nN/pid.  Source it
# after setting top.

pid_of() { cat "$top/n$1/pid" 2>/dev/null || true; }

# stop_nodes N...: TERM to each node in the order given (CONT first, for a
# node a test stopped), then waits up to 20 s for each and KILLs what is left.
stop_nodes() {
  local n p i
  for n in "$@"; do
    p=$(pid_of "$n")
    if [ -n "$p" ]; then kill -CONT "$p" 2>/dev/null || true; kill -TERM "$p" 2>/dev/null || true; fi
  done
  for n in "$@"; do
    p=$(pid_of "$n")
    [ -n "$p" ] || continue
    for i in $(seq 1 200); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
  done
}
