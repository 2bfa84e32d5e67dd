# What scripts/run builds and how it starts the helpers beside the program; sourced by
# scripts/run and by its test.

# What running needs: the program (its window module and the shipped map come with it),
# the sample game and the version-check stand-in. No test is built.
RUN_TARGETS=(korvath shipped_map sample-game version-endpoint)

# Fixed ports, so a profile saved for the sample game works at the next run, and the page
# keeps its origin and with it what it stored (notices accepted, completion words).
SAMPLE_GAME_PORT=4000
PAGE_PORT=4080

# Helpers started so far; stop_helpers ends them all.
helper_pids=()
helper_outputs=()

stop_helpers() {
  for pid in "${helper_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  helper_pids=()
  rm -f "${helper_outputs[@]}"
  helper_outputs=()
}

# launch_helper COMMAND...: starts a helper that prints its port on its first output line
# (as "N" or "port N") and sets HELPER_PORT to that port. Fails, leaving nothing running,
# when the helper ends or says nothing within 10 seconds.
launch_helper() {
  local output
  output="$(mktemp)"
  helper_outputs+=("$output")
  "$@" >"$output" &
  local pid=$!
  for _ in $(seq 1 100); do
    if [ "$(wc -l <"$output")" -ge 1 ]; then
      HELPER_PORT="$(head -n 1 "$output")"
      HELPER_PORT="${HELPER_PORT#port }"
      helper_pids+=("$pid")
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 1
}

# start_helper NAME PORT COMMAND...: starts COMMAND --port PORT (see launch_helper); when
# that fails and PORT is not 0, starts it once more on a free port and says so.
start_helper() {
  local name="$1" port="$2"
  shift 2
  if launch_helper "$@" --port "$port"; then
    echo "[run] $name on 127.0.0.1:$HELPER_PORT"
    return 0
  fi
  if [ "$port" != 0 ] && launch_helper "$@" --port 0; then
    echo "[run] 127.0.0.1:$port is taken, so the $name listens on 127.0.0.1:$HELPER_PORT this time"
    return 0
  fi
  echo "[run] $name did not start" >&2
  return 1
}

# port_in_use PORT: something accepts connections on 127.0.0.1:PORT.
port_in_use() {
  (: <>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# choose_program_args ARGS...: sets PROGRAM_ARGS to ARGS for korvath, with --browser added
# when there is no display, and in browser mode the fixed page port unless ARGS give a
# port: when that port is taken, any free one, with a line saying so.
choose_program_args() {
  PROGRAM_ARGS=("$@")
  local browser=0 port_given=0 arg
  for arg in "$@"; do
    case "$arg" in
      --browser) browser=1 ;;
      --port | --port=*) port_given=1 ;;
    esac
  done
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "$browser" -eq 0 ]; then
    PROGRAM_ARGS=(--browser "${PROGRAM_ARGS[@]}")
    browser=1
  fi
  if [ "$browser" -eq 0 ] || [ "$port_given" -eq 1 ]; then return 0; fi
  if port_in_use "$PAGE_PORT"; then
    echo "[run] 127.0.0.1:$PAGE_PORT is taken, so the page is served on a free port this time"
    PROGRAM_ARGS+=(--port 0)
  else
    PROGRAM_ARGS+=(--port "$PAGE_PORT")
  fi
}
