#!/usr/bin/env bash
# Without an X display the screenshot tool must stop before writing anything, with one line that says
# to use xvfb-run, instead of writing some pictures and then crashing.
set -uo pipefail
tool="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for case in "unset" "unreachable"; do
  out="$scratch/$case"
  if [ "$case" = unset ]; then
    stderr=$(env -u DISPLAY "$tool" "$out" 2>&1 >/dev/null); status=$?
  else
    stderr=$(DISPLAY=:987 "$tool" "$out" 2>&1 >/dev/null); status=$?
  fi
  echo "$case: exit $status: $stderr"
  [ "$status" -eq 1 ] || { echo "$case: expected exit 1"; failed=1; }
  echo "$stderr" | grep -q "xvfb-run -a" || { echo "$case: no word of xvfb-run"; failed=1; }
  [ "$(echo "$stderr" | wc -l)" -eq 1 ] || { echo "$case: expected one line"; failed=1; }
  [ ! -e "$out" ] || { echo "$case: wrote $(ls "$out" | wc -l) files without a display"; failed=1; }
done
exit $failed
