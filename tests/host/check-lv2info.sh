#!/usr/bin/env bash
# lv2info must read the built LV2 bundle cleanly and list its ports.
set -euo pipefail
bundle_dir="$1"
uri="$2"
out=$(LV2_PATH="$bundle_dir" lv2info "$uri" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "lv2info failed"; exit 1; }
if echo "$out" | grep -qiE 'error|warning'; then echo "lv2info reported problems"; exit 1; fi
echo "$out" | grep -q "Name: *VarnockV3" || { echo "name missing"; exit 1; }
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
  echo "$out" | grep -q "Symbol: *$port" || { echo "port $port missing"; exit 1; }
done
# A host that offers the OVX labels must send the plain choice index for each.
ttl="$bundle_dir/VarnockV3.lv2/dsp.ttl"
for pair in "off:0" "2x:1" "4x:2" "8x:3"; do
  label=${pair%%:*}; value=${pair##*:}
  grep -A1 "rdfs:label \"$label\"" "$ttl" | grep -q "rdf:value $value ;" \
    || { echo "scale point $label is not $value"; exit 1; }
done
echo "lv2info: OK"
