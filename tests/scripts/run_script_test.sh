#!/usr/bin/env bash
# Checks of scripts/run that need no set-up: what its build builds, and the ports its
# helpers and the page get. Usage: run_script_test.sh CHECK, from the source tree, with
# KORVATH_BUILD_DIR (a Ninja build of this tree) and NINJA set; the status is 0 when the
# check holds.
set -uo pipefail
source scripts/lib/run.sh
trap stop_helpers EXIT

SAMPLE_GAME="$KORVATH_BUILD_DIR/sample-game"
said="$(mktemp)"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {
  if [ "$1" != "$2" ]; then fail "$3: expected '$2', got '$1'"; fi
}

# start_sample_game PORT: start_helper for the sample game; what it says goes to $said.
start_sample_game() {
  start_helper "sample game server" "$1" "$SAMPLE_GAME" >"$said" || fail "no sample game started for port $1"
}

# A port that was free a moment ago: the one a sample game got for port 0.
free_port() {
  start_sample_game 0
  FREE_PORT="$HELPER_PORT"
  stop_helpers
}

builds_only_what_running_needs() {
  local commands
  commands="$("$NINJA" -C "$KORVATH_BUILD_DIR" -t commands "${RUN_TARGETS[@]}")" || {
    fail "ninja could not list the commands of ${RUN_TARGETS[*]}"
    return
  }
  # Every test target's sources and binaries live under tests/.
  local test_steps
  test_steps="$(grep -E -- "-c [^ ]*/tests/| -o tests/" <<<"$commands")"
  if [ -n "$test_steps" ]; then fail "the run builds test targets: $(head -n 3 <<<"$test_steps")"; fi
  local linked
  linked=" $(grep -oE -- " -o [^ ]+" <<<"$commands" | sed 's/^ -o //' | grep -vE '\.o$' | tr '\n' ' ')"
  for program in korvath sample-game version-endpoint village-map; do
    case "$linked" in
      *" $program "*) ;;
      *) fail "the run does not build $program (it links:$linked)" ;;
    esac
  done
  if ! grep -q "vorl-data" <<<"$commands"; then fail "the run does not generate the shipped map"; fi
  # The same look at the whole build finds its tests, so the check above can see them.
  if ! grep -qE -- " -o tests/" <<<"$("$NINJA" -C "$KORVATH_BUILD_DIR" -t commands all)"; then
    fail "no test target found in the whole build either: the check cannot tell"
  fi
}

# Two starts get the same port, also after a player was connected to the first.
sample_game_keeps_its_port() {
  free_port
  local port="$FREE_PORT"
  start_sample_game "$port"
  expect_eq "$HELPER_PORT" "$port" "first start"
  expect_eq "$(cat "$said")" "[run] sample game server on 127.0.0.1:$port" "first start's line"
  if exec 3<>"/dev/tcp/127.0.0.1/$port"; then
    read -r -t 5 -u 3 _ || fail "the first start sent nothing"
  else
    fail "cannot connect to the first start"
  fi
  stop_helpers
  # Read to the end before closing, so the server's end of the connection waits out its
  # TIME_WAIT on the port, as after a real player's session.
  timeout 5 cat <&3 >/dev/null
  exec 3<&-
  start_sample_game "$port"
  expect_eq "$HELPER_PORT" "$port" "second start"
}

# A taken port: the helper starts on another one, and a line says so.
sample_game_port_taken() {
  start_sample_game 0
  local taken="$HELPER_PORT"
  start_sample_game "$taken"
  local second="$HELPER_PORT"
  if [ "$second" = "$taken" ]; then fail "the second start claims the taken port $taken"; fi
  expect_eq "$(cat "$said")" \
    "[run] 127.0.0.1:$taken is taken, so the sample game server listens on 127.0.0.1:$second this time" \
    "line for a taken port"
  port_in_use "$second" || fail "nothing listens on the port the line names ($second)"
}

# korvath's arguments and the line said, for given arguments, with and without a display
# and with the page's port free or taken.
page_port() {
  free_port
  local free="$FREE_PORT"
  start_sample_game 0
  local taken="$HELPER_PORT"
  # display | page port | arguments | korvath's arguments | line
  local cases=(
    "|$free||--browser --port $free|"
    ":0|$free|||"
    ":0|$free|--browser|--browser --port $free|"
    "|$free|--port 9000|--browser --port 9000|"
    ":0|$free|--browser --port=9000|--browser --port=9000|"
    "|$taken||--browser --port 0|[run] 127.0.0.1:$taken is taken, so the page is served on a free port this time"
  )
  local entry display page args wanted_args wanted_line given
  for entry in "${cases[@]}"; do
    IFS='|' read -r display page args wanted_args wanted_line <<<"$entry"
    read -r -a given <<<"$args"
    PAGE_PORT="$page" DISPLAY="$display" WAYLAND_DISPLAY='' choose_program_args "${given[@]}" >"$said"
    expect_eq "${PROGRAM_ARGS[*]}" "$wanted_args" "arguments for display '$display', page port $page, '$args'"
    expect_eq "$(cat "$said")" "$wanted_line" "line for display '$display', page port $page, '$args'"
  done
}

check="${1:-}"
case "$check" in
  builds_only_what_running_needs | sample_game_keeps_its_port | sample_game_port_taken | page_port) "$check" ;;
  *) echo "unknown check: $check" >&2; exit 2 ;;
esac
rm -f "$said"
[ "$failures" -eq 0 ]
