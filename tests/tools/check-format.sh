#!/usr/bin/env bash
# Every C++ file of the repository is as clang-format leaves it (.clang-format, with Debian's
# clang-format 14, which scripts/setup installs): a file that drifts fails the test run, and
# `clang-format-14 -i FILE` puts it right.
#   check-format.sh SOURCE_DIR
set -euo pipefail
cd "$1"
formatter=$(command -v clang-format-14 || true)
if [ -z "$formatter" ]; then
  echo "check-format: clang-format-14 is not installed (scripts/setup installs it)" >&2
  exit 1
fi
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find Source tests tools benchmarks -name '*.cpp' -o -name '*.h' | sort)
fi
# One run over every file; it names each place that differs.
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done # a file deleted in the working tree
if ! report=$("$formatter" --dry-run --Werror "${existing[@]}" 2>&1); then
  drifted=$(echo "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' |
    sort -u)
  if [ -z "$drifted" ]; then
    # clang-format failed for another reason (its configuration, a file it cannot read): say what.
    echo "$report"
    echo "check-format: clang-format-14 failed"
    exit 1
  fi
  echo "$drifted" | sed 's/^/check-format: differs from what clang-format-14 makes of it: /'
  echo "check-format: ${#existing[@]} files checked; clang-format-14 -i FILE puts one right"
  exit 1
fi
echo "check-format: ${#existing[@]} files checked"
