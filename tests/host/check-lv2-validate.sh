#!/usr/bin/env bash
# The built LV2 bundle's description must validate clean against the installed LV2 vocabularies, and
# keep what hosts rely on: the labelled OVX values and the toggles' two scale points.
set -uo pipefail
bundle="$1"
command -v lv2_validate >/dev/null || { echo "lv2_validate missing (package lv2-dev)"; exit 1; }
command -v sord_validate >/dev/null || { echo "sord_validate missing (package sordi)"; exit 1; }
out=$(cd "$bundle" && lv2_validate manifest.ttl dsp.ttl ui.ttl 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "lv2_validate failed"; exit 1; }
echo "$out" | grep -q "^Found 0 errors" || { echo "lv2_validate found errors"; exit 1; }
if echo "$out" | grep -q "^\(error\|warning\):"; then echo "lv2_validate reported problems"; exit 1; fi
points=$(grep -c "rdf:value" "$bundle/dsp.ttl")
[ "$points" -eq $((8 * 2 + 4)) ] || { echo "expected 20 scale points, found $points"; exit 1; }
echo "lv2_validate: OK"
