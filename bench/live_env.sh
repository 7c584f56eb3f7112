# Sourced by the live benchmarks: a private PulseAudio server with a null
# output (its monitor is the default capture of `skelmir live`) and a private
# Xvfb (1920x1080, or the size given to live_env_start), both stopped on
# exit. Needs pulseaudio, pulseaudio-utils
# and xvfb (scripts/setup.sh installs them).
live_env_start() {
  live_dir=$(mktemp -d "${TMPDIR:-/tmp}/skelmir-live-bench-XXXXXX")
  trap live_env_stop EXIT
  # Its own home and runtime folders; as root it warns and runs anyway.
  (
    export HOME=$live_dir XDG_RUNTIME_DIR=$live_dir PULSE_RUNTIME_PATH=$live_dir/runtime PULSE_STATE_PATH=$live_dir/state
    unset DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER
    exec pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit=yes \
      --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr \
      --load="module-native-protocol-unix auth-anonymous=1 socket=$live_dir/native" \
      --load="module-null-sink sink_name=skel" </dev/null 2>"$live_dir/pulseaudio.log"
  ) &
  live_pulse_pid=$!
  export PULSE_SERVER=unix:$live_dir/native
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null || { cat "$live_dir/pulseaudio.log" >&2; echo "PulseAudio did not start" >&2; exit 1; }
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${1:-1920x1080}x24" 3>"$live_dir/display" >/dev/null 2>&1 &
  live_xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $live_dir/display ]] && break; sleep 0.1; done
  export DISPLAY=:$(head -n1 "$live_dir/display")
  export SDL_VIDEODRIVER=x11
}

live_env_stop() {
  [[ -n ${live_app_pid:-} ]] && kill "$live_app_pid" 2>/dev/null
  [[ -n ${live_xvfb_pid:-} ]] && kill "$live_xvfb_pid" 2>/dev/null
  [[ -n ${live_pulse_pid:-} ]] && kill "$live_pulse_pid" 2>/dev/null
  wait 2>/dev/null
  [[ -n ${live_dir:-} ]] && rm -rf "$live_dir"
}

# Until a recorder of the null output's monitor gets sound at its own
# fragment size: the null output renders two seconds at a time until a
# recorder asks for less, and takes the new size when its block is over.
live_wait_for_sound() {
  for _ in $(seq 100); do
    local latency
    latency=$(pactl list sinks | sed -n 's/.*Latency: \([0-9]*\) usec.*/\1/p' | head -n1)
    [[ -n $(pactl list short source-outputs) && -n $latency && $latency -lt 100000 ]] && return 0
    sleep 0.1
  done
  echo "no sound came through the null output" >&2
  exit 1
}
