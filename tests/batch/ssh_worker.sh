#!/usr/bin/env bash
# A remote worker for GNU parallel's --sshlogin on this machine: sshd on a
# loopback port, with a host key and a login key made for it, reachable as
# the host "kolmaren-worker" through the ssh_config it writes.
#   tests/batch/ssh_worker.sh start DIR   # prints DIR/ssh_config
#   tests/batch/ssh_worker.sh stop DIR
# Use:  PARALLEL_SSH="ssh -F DIR/ssh_config" parallel --sshlogin kolmaren-worker ...
set -euo pipefail

command=${1:?start or stop}
dir=${2:?directory for the keys and the configuration}

if [ "$command" = stop ]; then
  if [ -f "$dir/ssh_config" ]; then
    ssh -F "$dir/ssh_config" -O exit kolmaren-worker 2>/dev/null || true
  fi
  if [ -f "$dir/sshd.pid" ]; then
    kill "$(cat "$dir/sshd.pid")" 2>/dev/null || true
    rm -f "$dir/sshd.pid"
  fi
  exit 0
fi
[ "$command" = start ] || { echo "ssh_worker.sh: start or stop, not $command" >&2; exit 2; }

sshd=$(command -v sshd || echo /usr/sbin/sshd)
for tool in "$sshd" ssh ssh-keygen rsync; do
  command -v "$tool" >/dev/null || { echo "ssh_worker.sh: $tool is not installed" >&2; exit 3; }
done

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -f "$dir/host_key" "$dir/host_key.pub" "$dir/login_key" "$dir/login_key.pub"
ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$dir/login_key"
cp "$dir/login_key.pub" "$dir/authorized_keys"
chmod 600 "$dir/authorized_keys"
# sshd as root needs its privilege-separation directory.
if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; fi

# A free loopback port: the first of a range that sshd can bind.
for port in $(seq 22220 22299); do
  # A port another server answers on (another worker, say) is not free.
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
  cat >"$dir/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_key
AuthorizedKeysFile $dir/authorized_keys
PidFile $dir/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
LogLevel ERROR
CONFIG
  rm -f "$dir/sshd.pid"
  if "$sshd" -f "$dir/sshd_config" -E "$dir/sshd.log"; then
    for _ in $(seq 50); do [ -s "$dir/sshd.pid" ] && break; sleep 0.1; done
    cat >"$dir/ssh_config" <<CONFIG
Host kolmaren-worker
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $dir/login_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  BatchMode yes
  LogLevel ERROR
  # One connection carries every ssh and rsync of a batch: each run costs
  # several, and a new connection's key exchange is most of their time.
  ControlMaster auto
  ControlPath $dir/connection-%C
  ControlPersist 60
CONFIG
    # Logged in once, so that a worker that cannot be reached is told here.
    for _ in $(seq 50); do
      if ssh -F "$dir/ssh_config" kolmaren-worker true 2>/dev/null; then
        echo "$dir/ssh_config"
        exit 0
      fi
      sleep 0.1
    done
    "$0" stop "$dir"
    echo "ssh_worker.sh: sshd started on port $port but no login went through (see $dir/sshd.log)" >&2
    exit 1
  fi
done
echo "ssh_worker.sh: sshd could not listen on any loopback port from 22220 to 22299 (see $dir/sshd.log)" >&2
exit 1
