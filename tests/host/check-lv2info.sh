#!/usr/bin/env bash
# lv2info must read the built LV2 bundle cleanly and list its ports.
set -euo pipefail
bundle_dir="$1"
uri="$2"
# The plug-in classes are defined by the LV2 core bundle: beside ours, and nothing else, so another
# installed plug-in's warnings cannot fail this.
path=$(mktemp -d)
trap 'rm -rf "$path"' EXIT
ln -s "$(cd "$bundle_dir" && pwd)/VarnockV3.lv2" "$path/VarnockV3.lv2"
core=$( (ls -d /usr/lib/lv2/core.lv2 /usr/lib/*/lv2/core.lv2 2>/dev/null || true) | head -1)
[ -n "$core" ] && ln -s "$core" "$path/core.lv2"
status=0
out=$(LV2_PATH="$path" lv2info "$uri" 2>&1) || status=$?
echo "$out"
[ $status -eq 0 ] || { echo "lv2info failed"; exit 1; }
if echo "$out" | grep -qiE 'error|warning'; then echo "lv2info reported problems"; exit 1; fi
echo "$out" | grep -q "Name: *VarnockV3" || { echo "name missing"; exit 1; }
# Filed as a compressor, with a maintainer's address a mail program can use and a licence.
if [ -n "$core" ]; then
  echo "$out" | grep -q "Class: *Compressor Plugin" || { echo "not declared a compressor"; exit 1; }
fi
echo "$out" | grep -q "Author Email: *mailto:" || { echo "the maintainer's address is not a mailto: URI"; exit 1; }
grep -q "doap:license <https://spdx.org/licenses/GPL-3.0-or-later>" "$bundle_dir/VarnockV3.lv2/dsp.ttl" \
  || { echo "no licence in the description"; exit 1; }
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
