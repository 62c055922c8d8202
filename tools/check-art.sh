#!/bin/sh
# Renders the art twice into scratch folders and checks that both runs agree byte for byte and
# match what is committed in Assets/. Run from the repository root after building varnock-art:
#   cmake --build build -j2 --target varnock-art && tools/check-art.sh
set -eu
generator=${1:-build/varnock-art_artefacts/Release/varnock-art}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$generator" "$scratch/a"
"$generator" "$scratch/b"
if ! diff -r "$scratch/a" "$scratch/b" >/dev/null; then
    echo "check-art: two runs of the generator differ" >&2
    exit 1
fi
if ! diff -r "$scratch/a" Assets >/dev/null; then
    echo "check-art: Assets/ is not what the generator renders; regenerate with: $generator Assets" >&2
    exit 1
fi
echo "check-art: the generator is repeatable and Assets/ is up to date"
