#!/bin/sh
# Validates the bundle's description (plug-in, editor and factory presets)
# with lv2_validate and sord_validate against the installed LV2 schemas.
# Findings listed in lv2_validate.known (one per line, each with its reason)
# are accepted; any other finding fails, and so does a description without
# the full URI.
#
#   lv2_validate.sh <bundle dir> <known findings file>
set -eu
bundle=$1
known=$2
uri="https://ostrelun.se/lv2/kvdv"

files="manifest.ttl dsp.ttl ui.ttl $(cd "$bundle" && ls presets/*.ttl)"
for f in $files; do
    [ -f "$bundle/$f" ] || { echo "missing $bundle/$f"; exit 1; }
done
[ "$(ls "$bundle"/presets/*.ttl | wc -l)" -eq 300 ] || { echo "the bundle does not hold 300 preset files"; exit 1; }

grep -q "^<$uri>" "$bundle/manifest.ttl" || { echo "manifest.ttl lacks <$uri>"; exit 1; }
grep -q "^<$uri>" "$bundle/dsp.ttl" || { echo "dsp.ttl lacks <$uri>"; exit 1; }
grep -q "^@prefix plug: *<$uri:>" "$bundle/dsp.ttl" || { echo "dsp.ttl parameters are not under $uri"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$bundle" && lv2_validate $files) >"$tmp/raw" 2>&1 || true
# sord_validate with every installed schema: the same findings in its own words.
(cd "$bundle" && sord_validate $(ls /usr/lib/lv2/*/*.ttl 2>/dev/null) $files) >>"$tmp/raw" 2>&1 || true

[ "$(grep -c '^Found [0-9]* errors' "$tmp/raw")" -eq 2 ] || { echo "the validators did not run:"; cat "$tmp/raw"; exit 1; }

# One finding per line; blank node names vary from run to run.
awk '
    /^(error|warning):/ { if (line != "") print line; line = $0; next }
    /^Found / || /^Skipping / { next }
    /^[ \t]/ { sub(/^[ \t]+/, ""); line = line " " $0; next }
    END { if (line != "") print line }
' "$tmp/raw" | sed -E 's/ b[0-9]+( |$)/ _:b\1/g' | LC_ALL=C sort -u >"$tmp/found"

grep -v '^#' "$known" | grep -v '^$' | LC_ALL=C sort -u >"$tmp/known"

new=$(LC_ALL=C comm -23 "$tmp/found" "$tmp/known")
if [ -n "$new" ]; then
    echo "lv2_validate: findings not listed as known:"
    echo "$new"
    exit 1
fi
echo "lv2_validate: $(wc -l <"$tmp/found") findings, all listed as known"
