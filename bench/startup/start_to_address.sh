#!/usr/bin/env bash
# Times `korvath --browser` from its start to its first line (the page's address), the
# loading of its libraries, the set-up and the version check included: RUNS runs of
# each program given (default 30), taken in turn, then each one's median, fastest and
# slowest in milliseconds. A local version-check endpoint (build/version-endpoint) answers.
#   bench/startup/start_to_address.sh build/korvath [OTHER_KORVATH]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-30}
programs=("$@")
[ ${#programs[@]} -ge 1 ] || { echo "usage: $0 KORVATH [OTHER_KORVATH]" >&2; exit 2; }

home=$(mktemp -d)
endpoint_out=$(mktemp)
build/version-endpoint --port 0 >"$endpoint_out" &
endpoint=$!
trap 'kill $endpoint 2>/dev/null; rm -rf "$home" "$endpoint_out"' EXIT
until [ -s "$endpoint_out" ]; do sleep 0.05; done
export KORVATH_VERSION_CHECK_URL="http://127.0.0.1:$(head -n 1 "$endpoint_out" | sed 's/^port //')/version-check-desktop.php"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache

# One run: milliseconds from starting the program to reading its address.
once() {
  local start=$EPOCHREALTIME line
  coproc KORVATH { exec "$1" --browser 2>/dev/null; }
  read -r line <&"${KORVATH[0]}"
  local end=$EPOCHREALTIME
  kill -KILL "$KORVATH_PID"
  wait "$KORVATH_PID" 2>/dev/null || true
  [[ $line == http://* ]] || { echo "no address from $1" >&2; exit 1; }
  echo $(( (${end/./} - ${start/./}) / 1000 ))
}

declare -A times
for program in "${programs[@]}"; do once "$program" >/dev/null; done  # warm-up
for ((i = 0; i < runs; i++)); do
  for program in "${programs[@]}"; do times[$program]+="$(once "$program") "; done
done
for program in "${programs[@]}"; do
  sorted=$(tr ' ' '\n' <<<"${times[$program]}" | grep . | sort -n)
  echo "$program: median $(sed -n "$(((runs + 1) / 2))p" <<<"$sorted") ms," \
       "fastest $(head -n 1 <<<"$sorted") ms, slowest $(tail -n 1 <<<"$sorted") ms ($runs runs)"
done
