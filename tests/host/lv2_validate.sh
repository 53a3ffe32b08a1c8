#!/bin/sh
# Validates the generated plug-in description with lv2_validate against the
# installed LV2 schemas. The framework's description generator is known to
# produce some findings (listed, one per line, in lv2_validate.known); any
# other finding fails, and so does a description without the full URI.
#
#   lv2_validate.sh <bundle dir> <known findings file>
set -eu
bundle=$1
known=$2
uri="https://ostrelun.se/lv2/kvdv"

for f in manifest.ttl dsp.ttl ui.ttl; do
    [ -f "$bundle/$f" ] || { echo "missing $bundle/$f"; exit 1; }
done

grep -q "^<$uri>" "$bundle/manifest.ttl" || { echo "manifest.ttl lacks <$uri>"; exit 1; }
grep -q "^<$uri>" "$bundle/dsp.ttl" || { echo "dsp.ttl lacks <$uri>"; exit 1; }
grep -q "^@prefix plug: *<$uri:>" "$bundle/dsp.ttl" || { echo "dsp.ttl parameters are not under $uri"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$bundle" && lv2_validate manifest.ttl dsp.ttl ui.ttl) >"$tmp/raw" 2>&1 || true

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
    echo "lv2_validate: findings not known to come from the framework's generator:"
    echo "$new"
    exit 1
fi
echo "lv2_validate: $(wc -l <"$tmp/found") findings, all known from the framework's generator"
