#!/usr/bin/env bash
# Follows the README's PostgreSQL steps on a cluster of the test's own, set up as a plain Debian
# install sets one up: peer authentication on the socket, passwords over TCP, made under the C
# locale. Each step run here is checked to be in README.md word for word; then a server started
# the README's way stores a run there. Needs root (runuser) and the postgresql package, and skips
# (exit 77) without them.
# Usage: postgres_readme_test.sh VORNMARK_LEADERBOARD_BINARY
set -eEuo pipefail
# The first line of a failure says where, ahead of anything the steps printed.
trap 'echo "FAILED at line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
server_binary=$1
[[ $(id -u) -eq 0 ]] || { echo "skipped: needs root for runuser"; exit 77; }
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -n $bin && -x $bin/initdb ]] || { echo "skipped: no PostgreSQL server programs"; exit 77; }

work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  runuser -u postgres -- "$bin/pg_ctl" stop -D "$work/data" -m immediate >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir "$work/socket"
chown postgres: "$work" "$work/socket"
runuser -u postgres -- env LANG=C LC_ALL=C "$bin/initdb" -D "$work/data" --auth-local=peer \
  --auth-host=scram-sha-256 >/dev/null
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 20000))
  runuser -u postgres -- "$bin/pg_ctl" start -D "$work/data" -w -l "$work/postgres.log" \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$work/socket" >/dev/null && break
  [[ $attempt -lt 5 ]] || { cat "$work/postgres.log"; exit 1; }
done
# The README's commands reach the default cluster; these point them at this one.
export PGHOST=$work/socket PGPORT=$port

# Runs one of the README's commands, after checking that the README has it word for word.
step() {
  grep -qF -- "$1" "$readme" || { echo "not in README.md: $1"; exit 1; }
  eval "$1"
}

# Starts the server as a system user with a --db as the README writes it, submits a run and reads
# it back; stops the server again.
serve_and_submit() {
  local user=$1 db=$2
  # The previous server's log goes first: the new one's shell may open the file a moment after
  # the loop below first reads it, and an old address would point at a stopped server.
  rm -f "$work/server.log"
  # The address key's place, writable by the server's user (the package keeps it in /etc).
  mkdir -p "$work/key-$user"
  chown "$user" "$work/key-$user"
  # setpriv runs the server in its own place, so that its exit code is the server's.
  setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    "$server_binary" --http --listen 127.0.0.1:0 --db "$db" --address-key "$work/key-$user/address.key" >"$work/server.log" 2>&1 &
  server_pid=$!
  local url=
  for _ in $(seq 1 200); do
    url=$(grep -so 'http://127.0.0.1:[0-9]*' "$work/server.log" || true)
    [[ -n $url ]] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; exit 1; }
    sleep 0.05
  done
  [[ -n $url ]] || { cat "$work/server.log"; exit 1; }
  local stored standings
  stored=$(curl -sf --noproxy '*' -H 'Content-Type: application/json' \
    -d '{"cpu_name":"Readme CPU","score":100,"threads":1,"type":"single"}' "$url/api.php")
  standings=$(curl -sf --noproxy '*' "$url/api.php?type=single")
  [[ $stored == '{"ok":true}' && $standings == *'"cpu":"Readme CPU"'* ]] ||
    { echo "$db: $stored $standings"; cat "$work/server.log"; exit 1; }
  kill "$server_pid"
  local status=0
  wait "$server_pid" || status=$?
  server_pid=
  [[ $status -eq 0 ]] || { echo "$db: the server stopped with exit code $status"; cat "$work/server.log"; exit 1; }
}

# Peer authentication: the role is named after the system user the server runs as (here nobody,
# which every Debian system has, in place of the package's user).
service_user=nobody
step 'runuser -u postgres -- createuser "$service_user"'
step 'runuser -u postgres -- createdb --owner "$service_user" --encoding UTF8 --template template0 leaderboard'
grep -qF -- '--db postgresql:///leaderboard' "$readme"
serve_and_submit nobody 'postgresql:///leaderboard'

# A password over TCP: createuser asks for it on the terminal, or without one on stdin.
runuser -u postgres -- dropdb leaderboard
printf 'secret-word\nsecret-word\n' | setsid --wait bash -c "$(declare -f step); readme='$readme'; \
  step 'runuser -u postgres -- createuser --pwprompt vornmark'" 2>"$work/createuser.log" ||
  { cat "$work/createuser.log"; exit 1; }
step 'runuser -u postgres -- createdb --owner vornmark --encoding UTF8 --template template0 leaderboard'
grep -qF -- '--db postgresql://vornmark:PASSWORD@127.0.0.1/leaderboard' "$readme"
serve_and_submit nobody 'postgresql://vornmark:secret-word@127.0.0.1/leaderboard'
echo "the README's PostgreSQL steps work as written"
