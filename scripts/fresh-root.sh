#!/usr/bin/env bash
# Runs a command on the committed tree in a fresh Debian root, as on a new
# machine: nothing installed but Debian's minimal base (no compiler, no git,
# no servers, no Wine), so that every package the command needs must be
# installed by the project's own scripts.
#
#   scripts/fresh-root.sh [--keep] [--or-here] [COMMAND...]
#
# COMMAND (default: bash scripts/test.sh, the README's test command) runs
# with bash -c in /src of the root, as root, with CI, TERM and the ZOLTSQL_*
# settings of the environment (not the ones a server wrapper or an apt run
# of this machine set).  The root is this machine's own release
# (VERSION_CODENAME of /etc/os-release), made by debootstrap --variant=minbase
# from the mirror this machine's apt uses (read from its sources at run
# time); the root's apt gets this machine's sources, keys and proxy.
# /src is a clone of this tree's committed HEAD: uncommitted changes are not
# in it, as CI does not see them.
#
# Everything runs in a mount and PID namespace of its own (unshare): /proc
# mounted there, /dev bound privately with a /dev/shm of its own, and when
# the command ends, fails or is interrupted, every process in the root ends
# with it, the mounts go with the namespace, and the root is removed.  Each
# run has a folder of its own (mktemp), so runs can go on side by side; a
# folder that a killed run left (its owner gone) is removed by the next, a
# kept one (--keep) is not.
#
# Exit status: COMMAND's.  When no root can be made here (not root, mounting
# refused, no mirror found or reachable, no debootstrap and no way to
# install it, debootstrap failing), one line says why and the status is 125;
# with --or-here the same line says so and COMMAND runs in this tree, on this
# machine, instead.  --keep leaves the root's folder (its path printed).
set -euo pipefail

# The part that runs inside the namespaces (as its PID 1), started below.
if [ "${1:-}" = --inside ]; then
  top=$2 src=$3 head=$4 suite=$5 mirror=$6 cmd=$7
  root=$top/root
  cannot() { echo "$1" >"$top/reason"; exit 125; }
  started=$SECONDS
  echo "=== fresh-root: debootstrap --variant=minbase $suite from $mirror"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$top/debootstrap.log" 2>&1 ||
    { tail -n 5 "$top/debootstrap.log" >&2; cannot "debootstrap of $suite from $mirror failed"; }
  # The root's apt reaches the mirror as this machine's does.
  rm -f "$root/etc/apt/sources.list"
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources /etc/apt/trusted.gpg \
           /etc/apt/trusted.gpg.d/* /etc/apt/keyrings/*; do
    [ -f "$f" ] || continue
    mkdir -p "$root$(dirname "$f")"
    cp "$f" "$root$f"
  done
  for key in Acquire::http::Proxy Acquire::https::Proxy Acquire::Check-Valid-Until Acquire::Check-Date; do
    value=$(apt-config dump "$key" | sed -n "s/^$key \"\\(.*\\)\";\$/\\1/p")
    if [ -n "$value" ]; then echo "$key \"$value\";"; fi
  done >"$root/etc/apt/apt.conf.d/00fresh-root-machine"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # As on this machine: packages that bring a service do not start it.
  [ -f /usr/sbin/policy-rc.d ] && cp /usr/sbin/policy-rc.d "$root/usr/sbin/policy-rc.d"
  # Services that drop to a user of their own must be able to enter /.
  chmod 755 "$top" "$root"
  { git clone -q --no-hardlinks "$src" "$root/src" && git -C "$root/src" checkout -q --detach "$head"; } ||
    cannot "cloning $src into the root failed"
  { mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount --make-rprivate "$root/dev" &&
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"; } || cannot "mounting /proc or /dev in the root was refused"
  echo "=== fresh-root: root made in $((SECONDS - started)) s; running in /src ($(git -C "$root/src" log -1 --format='%h %s')): $cmd"
  settings=(HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 CI="${CI:-}"
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  while IFS= read -r setting; do settings+=("$setting"); done < <(
    env | grep -E '^ZOLTSQL_[A-Z0-9_]*=' |
      grep -vE '^ZOLTSQL_(ROOT|APT_UPDATED|PG_[A-Z0-9_]*|MY_[A-Z0-9_]*|SQLITE_[A-Z0-9_]*)=' || true)
  started=$SECONDS
  set +e
  chroot "$root" /usr/bin/env -i "${settings[@]}" /bin/bash -c "cd /src && $cmd"
  status=$?
  set -e
  elapsed=$((SECONDS - started))
  echo "=== fresh-root: exit $status after $((elapsed / 60)) min $((elapsed % 60)) s"
  exit $status
fi

keep=0 or_here=0
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1; shift ;;
    --or-here) or_here=1; shift ;;
    --) shift; break ;;
    -*) echo "usage: $0 [--keep] [--or-here] [COMMAND...]" >&2; exit 2 ;;
    *) break ;;
  esac
done
cmd=${*:-bash scripts/test.sh}
. "$(dirname "$0")/lib.sh"

# cannot REASON: no root can be made here.
cannot() {
  if [ $or_here -eq 1 ]; then
    echo "fresh-root: cannot make a fresh root ($1); running $cmd on this machine instead" >&2
    cd "$ZOLTSQL_ROOT"
    exec bash -c "$cmd"
  fi
  echo "fresh-root: cannot make a fresh root: $1" >&2
  exit 125
}

[ "$(id -u)" -eq 0 ] || cannot "it needs root"
head=$(git -C "$ZOLTSQL_ROOT" rev-parse --verify -q HEAD) || cannot "$ZOLTSQL_ROOT is not a git work tree with a commit"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || cannot "no VERSION_CODENAME in /etc/os-release"

# debian_mirror SUITE: the first URI of this machine's apt sources that has
# SUITE itself (not SUITE-updates, SUITE-security), in the one-line format
# of sources.list or the deb822 format of sources.list.d/*.sources.
debian_mirror() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && files+=("$f"); done
  [ ${#files[@]} -gt 0 ] && awk -v suite="$1" '
    $1 == "deb" { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                  if ($(i + 1) == suite) { print $i; exit } }' "${files[@]}"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v suite="$1" '
      function check() {
        if (!found && types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " suite " ")) {
          split(uris, u, " "); print u[1]; found = 1; exit
        }
      }
      /^[ \t]*$/ { check(); types = uris = suites = enabled = ""; next }
      /^#/ { next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
        if (key == "types") types = $0; else if (key == "uris") uris = $0
        else if (key == "suites") suites = $0; else if (key == "enabled") enabled = tolower($0) }
      END { check() }' "$f"
  done
}
mirror=$(debian_mirror "$suite" | head -n 1 || true)
[ -n "$mirror" ] || cannot "no mirror of $suite in this machine's apt sources"
mirror=${mirror%/}

# debootstrap and the check below fetch through wget, which takes its proxy
# from the environment: apt's, if it has one.
proxy=$(apt-config dump Acquire::http::Proxy | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p')
[ -n "$proxy" ] && [ -z "${http_proxy:-}" ] && export http_proxy=$proxy
if ! command -v debootstrap >/dev/null; then
  (need_packages debootstrap) >&2 || cannot "debootstrap is not installed and apt-get could not install it"
fi
command -v wget >/dev/null || cannot "no wget, which debootstrap fetches with"
wget -q -T 20 -t 2 -O /dev/null "$mirror/dists/$suite/Release" || cannot "the mirror $mirror does not answer"
unshare --mount --propagation private --pid --fork --kill-child --mount-proc true 2>/dev/null ||
  cannot "mounting in a namespace of its own is refused here (unshare --mount --pid)"

# Folders that killed runs left: their owner has gone and nothing is
# mounted in them.
tmp=${TMPDIR:-/tmp}
for old in "$tmp"/zoltsql-root.*; do
  [ -f "$old/owner" ] || continue
  kill -0 "$(cat "$old/owner")" 2>/dev/null && continue
  grep -qF " $old/" /proc/mounts && continue
  echo "fresh-root: removing $old, left by a run that was killed" >&2
  rm -rf --one-file-system "$old"
done

top=$(mktemp -d "$tmp/zoltsql-root.XXXXXX")
echo $$ >"$top/owner"
inner=""
interrupted=0
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$inner" ] && kill -0 "$inner" 2>/dev/null; then
    # The processes that the namespace's PID 1 (unshare's child) waits for
    # are killed; it ends, and every process left in the namespace with it.
    # Should it not end, it is killed itself.
    local init child waited=0
    init=""
    read -r init _ <"/proc/$inner/task/$inner/children" 2>/dev/null || true
    for child in $(cat "/proc/$init/task/$init/children" 2>/dev/null || true); do kill -KILL "$child" 2>/dev/null || true; done
    while [ -n "$init" ] && kill -0 "$init" 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    if [ -n "$init" ]; then kill -KILL "$init" 2>/dev/null || true; fi
    wait "$inner" 2>/dev/null || true
  fi
  if [ -f "$top/reason" ] && [ $interrupted -eq 0 ]; then
    reason=$(cat "$top/reason")
    rm -rf --one-file-system "$top"
    cannot "$reason"
  fi
  if grep -qF " $top/" /proc/mounts; then
    echo "fresh-root: $top still has mounts; it is left as it is" >&2
  elif [ $keep -eq 1 ]; then
    # Without its owner file, no later run takes it for a killed run's.
    rm -f "$top/owner"
    echo "fresh-root: kept $top/root (rm -rf --one-file-system $top when done)" >&2
  else
    rm -rf --one-file-system "$top"
  fi
  exit $status
}
trap cleanup EXIT
trap 'interrupted=1; exit 130' INT
trap 'interrupted=1; exit 143' TERM
trap 'interrupted=1; exit 129' HUP

if [ -n "$(git -C "$ZOLTSQL_ROOT" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-root: the work tree has uncommitted changes; the root gets the commit $(git -C "$ZOLTSQL_ROOT" rev-parse --short HEAD) without them" >&2
fi
# The namespaces' PID 1 runs in the background, so that a signal reaches
# the traps above while it runs.
set +e
unshare --mount --propagation private --pid --fork --kill-child \
  bash "$ZOLTSQL_ROOT/scripts/fresh-root.sh" --inside "$top" "$ZOLTSQL_ROOT" "$head" "$suite" "$mirror" "$cmd" <&0 &
inner=$!
wait "$inner"
status=$?
inner=""
set -e
exit $status
