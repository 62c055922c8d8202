# Shared by the checks that start programs of their own: a scratch folder ($work), the processes started
# ($pids: add each with pids+=($!)), stopped in reverse order, each waited for (clients first, the server
# last, so that a JACK server ends cleanly), and a failure that shows the end of every log in $work.
#   . tests/tools/processes.sh CHECK-NAME   (sourced; it sets a trap that stops everything and cleans up,
#                                            calling the check's own on_exit first where it defines one)
check_name=$1
work=$(mktemp -d)
pids=()
stop_started() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  pids=()
}
fail() {
  echo "$check_name: FAIL: $1"
  for log in "$work"/*.log; do echo "--- $(basename "$log")"; tail -n 20 "$log"; done
  exit 1
}
finish() {
  stop_started
  if [ "$(type -t on_exit)" = function ]; then on_exit || true; fi
  rm -rf "$work"
}
trap finish EXIT
