#!/usr/bin/env bash
# Each built plug-in library exports its format's entry points and nothing else: anything more is what
# LV2 linters fail a plug-in on, and a chance of a clash with another plug-in in the same host process.
# usage: check-exports.sh LIBRARY SYMBOL...
set -euo pipefail
library="$1"
shift
expected=$(printf '%s\n' "$@" | sort)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
if [ "$exported" != "$expected" ]; then
  echo "$library exports:"
  echo "$exported"
  echo "expected only:"
  echo "$expected"
  exit 1
fi
echo "$(basename "$library"): exports only $(echo $expected)"
