#!/usr/bin/env bash
# The catalogue across machines, as docs/usage.md gives it: GNU parallel
# sends tracks over ssh to "the other machine" (a private sshd on 127.0.0.1,
# on a port of its own, with a host key and a user key made here), keeps one
# to render here, and brings the videos back. Nothing of the machine's own
# ssh setup is read or written: the client gets a config file of its own,
# the server a config file, keys and a home folder of their own. Afterwards
# every video is checked by ffprobe, both sides hold nothing but the tracks
# and their videos, and the server is stopped.
#   catalogue_test.sh SKELMIR
# Exits 77 (skipped) when sshd or parallel are not installed.
set -uo pipefail
if [[ $# -ne 1 ]]; then
  echo "usage: catalogue_test.sh SKELMIR" >&2
  exit 2
fi
skelmir=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
sshd=/usr/sbin/sshd
for need in "$sshd" parallel; do
  if ! command -v "$need" >/dev/null; then
    echo "catalogue: skipped, $need is not installed (scripts/setup.sh installs openssh-server and parallel)"
    exit 77
  fi
done
for need in ssh ssh-keygen rsync ffprobe; do
  command -v "$need" >/dev/null || { echo "catalogue: $need is missing; the recipe needs it (scripts/setup.sh)"; exit 1; }
done

work=$(mktemp -d)
server=""
made_privsep=0
cleanup() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  # The folder a root sshd insists on, made here only if it was missing.
  ((made_privsep)) && rmdir /run/sshd 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "catalogue: $*"
  [[ -s $work/sshd.log ]] && { echo "sshd said:"; cat "$work/sshd.log"; }
  exit 1
}

# Both machines' keys, made for this run.
ssh-keygen -q -t ed25519 -N '' -C catalogue-host -f "$work/host_key" || fail "ssh-keygen failed"
ssh-keygen -q -t ed25519 -N '' -C catalogue-user -f "$work/user_key" || fail "ssh-keygen failed"
cp "$work/user_key.pub" "$work/authorized_keys"

# "The other machine": its working folder (where a login starts), its
# settings folder, and skelmir on its PATH.
mkdir "$work/far" "$work/far-config" "$work/near" "$work/near-home"
user=$(id -un)
write_server_config() {  # PORT
  cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $1
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
AllowUsers $user
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
# The keys lie in a folder under /tmp, which anyone may write to.
StrictModes no
SetEnv HOME=$work/far XDG_CONFIG_HOME=$work/far-config PATH=$(dirname "$skelmir"):/usr/local/bin:/usr/bin:/bin
ForceCommand cd $work/far && exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
EOF
}

# Run as root, sshd wants its privilege separation folder.
if [[ $(id -u) == 0 && ! -d /run/sshd ]]; then
  mkdir -m 0755 /run/sshd || fail "cannot make /run/sshd, which sshd needs when run as root"
  made_privsep=1
fi

# A free port: the server tells whether it could listen.
port=""
for _ in 1 2 3 4 5 6 7 8; do
  candidate=$((20000 + RANDOM % 40000))
  write_server_config "$candidate"
  "$sshd" -D -e -f "$work/sshd_config" >"$work/sshd.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    grep -q "Server listening" "$work/sshd.log" && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  if grep -q "Server listening" "$work/sshd.log"; then
    port=$candidate
    break
  fi
  wait "$server" 2>/dev/null
  server=""
  grep -q "Address already in use" "$work/sshd.log" || fail "sshd did not start"
done
[[ -n $port ]] || fail "no free port for sshd"

# The client's side: a config file of its own, the server's key known.
cat >"$work/ssh_config" <<EOF
Host render1
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $work/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
EOF
echo "[127.0.0.1]:$port $(cat "$work/host_key.pub")" >"$work/known_hosts"
ssh -F "$work/ssh_config" render1 true </dev/null || fail "cannot log in to the test's sshd"

# Three tracks with spaces in their names, as a catalogue has them.
mkdir "$work/near/music"
for i in 1 2 3; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((110 * i)):duration=1.5" -ac 2 -ar 44100 \
    "$work/near/music/0$i Track $i.flac" </dev/null || fail "ffmpeg could not make a track"
done

# The recipe of docs/usage.md, two renders at a time there and one here.
# parallel, ssh and the local renders get a home folder of the test's own.
cd "$work/near" || fail "no $work/near"
HOME=$work/near-home XDG_CONFIG_HOME=$work/near-home/.config PATH=$(dirname "$skelmir"):$PATH \
  PARALLEL_SSH="ssh -F $work/ssh_config" RSYNC_OLD_ARGS=1 \
  parallel --sshlogin 2/render1,1/: --joblog "$work/jobs.log" \
  --transferfile {} --return {.}.mp4 --cleanup \
  skelmir render {} -o {.}.mp4 --for youtube --loudness -14 --quiet ::: music/*.flac \
  </dev/null >"$work/parallel.log" 2>&1 || { cat "$work/parallel.log"; fail "parallel failed"; }
cat "$work/parallel.log"

failures=0
problem() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# Where each track was rendered: two there, one here, each with success.
hosts=$(awk -F'\t' 'NR > 1 { print $2 }' "$work/jobs.log" | sort | tr '\n' ' ')
[[ $hosts == ": render1 render1 " ]] || problem "renders ran on: $hosts, not twice on render1 and once here"
awk -F'\t' 'NR > 1 && $7 != 0 { bad = 1 } END { exit bad }' "$work/jobs.log" || problem "a render failed: $(cat "$work/jobs.log")"

# Every video back, whole: H.264 at 1280x720 with AAC, as long as its track.
for track in music/*.flac; do
  video=${track%.flac}.mp4
  if [[ ! -f $video ]]; then
    problem "$video did not come back"
    continue
  fi
  streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$video")
  [[ $streams == *"h264,1280,720"* && $streams == *aac* ]] || problem "$video holds: $streams"
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
  awk -v d="$duration" 'BEGIN { exit !(d >= 1.4 && d <= 1.7) }' || problem "$video lasts $duration s, not 1.5"
done

# Nothing left behind: the far side's working folder is empty again, and
# here the music folder holds the tracks and their videos alone.
left=$(cd "$work/far" && find . -mindepth 1)
[[ -z $left ]] || problem "left on the other machine: $left"
here=$(cd "$work/near/music" && ls -A | tr '\n' '|')
want="01 Track 1.flac|01 Track 1.mp4|02 Track 2.flac|02 Track 2.mp4|03 Track 3.flac|03 Track 3.mp4|"
[[ $here == "$want" ]] || problem "the music folder holds: $here"

# The server stops, and nothing of it stays.
kill "$server"
wait "$server" 2>/dev/null
kill -0 "$server" 2>/dev/null && problem "sshd $server is still running"
server=""
ssh -F "$work/ssh_config" -o ConnectTimeout=2 render1 true </dev/null 2>/dev/null && problem "sshd still answers"

echo "catalogue: $failures failed"
((failures == 0))
