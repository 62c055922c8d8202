#!/usr/bin/env bash
# scripts/install into a scratch home, as a user meets it: the bundles where hosts look, the factory
# presets in the very folder the plug-in reads (and writes Default.rcp into) even with XDG_CONFIG_HOME
# pointing elsewhere, existing presets kept, and --update-factory-presets replacing only factory files.
#   check-install.sh <source folder> <build folder>
set -uo pipefail
source_dir="$1"
export VARNOCK_BUILD_DIR="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

home="$scratch/home"
mkdir -p "$home"
install() { HOME="$home" XDG_CONFIG_HOME="$scratch/elsewhere" SUDO_USER= "$source_dir/scripts/install" "$@"; }
out=$(install 2>&1) || fail "install exited $?: $out"
echo "$out"

[ -f "$home/.vst3/VarnockV3.vst3/Contents/x86_64-linux/VarnockV3.so" ] || fail "no VST3 in ~/.vst3"
[ -f "$home/.lv2/VarnockV3.lv2/manifest.ttl" ] || fail "no LV2 bundle in ~/.lv2"
root="$home/.config/Application Support/QM Presets/VarnockV3"
shipped=$(cd "$source_dir/presets" && find . -name '*.rcp' | wc -l)
installed=$(cd "$root" 2>/dev/null && find . -name '*.rcp' | wc -l)
installed=${installed:-0}
[ "$shipped" -gt 0 ] && [ "$installed" -eq "$shipped" ] || fail "$installed of $shipped presets in $root"
[ ! -e "$scratch/elsewhere" ] || fail "something went to XDG_CONFIG_HOME, where the plug-in never looks"
echo "$out" | grep -qF "$root" || fail "the output does not name the preset folder"
# Hosts find the LV2 by the URI its manifest gives; the install checks that it reads there.
if command -v lv2info >/dev/null 2>&1; then
  echo "$out" | grep -qF "lv2info reads the installed bundle" || fail "lv2info did not read the installed bundle: $out"
fi

# The processor itself writes Default.rcp into its preset root on first start; a render starts one.
python3 -c "import wave; w = wave.open('$scratch/in.wav', 'wb'); w.setnchannels(1); w.setsampwidth(2); \
w.setframerate(48000); w.writeframes(bytes(9600)); w.close()"
HOME="$home" XDG_CONFIG_HOME="$scratch/elsewhere" "$VARNOCK_BUILD_DIR/varnock-render" \
  "$scratch/in.wav" "$scratch/out.wav" >/dev/null || fail "render failed"
[ -f "$root/Default.rcp" ] || fail "the plug-in's Default.rcp is not beside the installed presets"

# A second install keeps what is there; the update replaces a changed factory preset and nothing else.
factory=$(cd "$source_dir/presets" && find . -name '*.rcp' | head -1)
echo "changed by hand" >"$root/$factory"
mkdir -p "$root/User"
echo "mine" >"$root/User/Mine.rcp"
echo "Drums/Kick Punch.rcp" >"$root/Favorites.txt"
out=$(install 2>&1) || fail "second install exited $?"
grep -q "changed by hand" "$root/$factory" || fail "a plain install replaced an existing preset"
echo "$out" | grep -q "0 added" || fail "second install: $out"
out=$(install --update-factory-presets 2>&1) || fail "update exited $?"
echo "$out"
cmp -s "$source_dir/presets/$factory" "$root/$factory" || fail "the factory preset was not updated"
echo "$out" | grep -q "0 added, 1 updated" || fail "update: $out"
grep -q "^mine$" "$root/User/Mine.rcp" || fail "the update touched the User folder"
grep -q "Kick Punch" "$root/Favorites.txt" || fail "the update touched the favourites"
[ -z "$(find "$home" -name '*.tmp*' -o -name '.*.new')" ] || fail "temporary files left behind"

# Installing for someone else is for root only.
if [ "$(id -u)" -ne 0 ]; then
  install --user root >/dev/null 2>&1 && fail "a normal user installed for root"
fi
install --bogus >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown option must exit 2"

[ $failed -eq 0 ] && echo "install: OK"
exit $failed
