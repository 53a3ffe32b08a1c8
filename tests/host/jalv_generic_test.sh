#!/bin/sh
# jalv.gtk3 with its generic controls (-g) on a private JACK server: right
# after loading, the plug-in sends the host every parameter value it runs
# (factory preset 0, not the description's defaults), and jalv's controls
# receive them. Each message from the plug-in to jalv's view is dumped (-d);
# the values are compared with kvor-render --print-params.
# Every process started here is stopped here. Run under xvfb-run -a.
#
#   jalv_generic_test.sh <folder holding the .lv2 bundle> <kvor-render>
set -u
export LV2_PATH="$1"
render="$2"
uri="https://ostrelun.se/lv2/kvdv"

tmp=$(mktemp -d)
export JACK_DEFAULT_SERVER="kvgeneric_$$_$(date +%s%N)"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

jackd_pid="" jalv_pid=""
stop() { # stop one process: politely, then for good after 3 s
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null
    for _ in $(seq 1 30); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
cleanup() {
    exec 3>&-
    stop "$jalv_pid"
    stop "$jackd_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$tmp/jalv.log" ] && { echo "--- jalv log"; tail -n 20 "$tmp/jalv.log"; }
    exit 1
}

"$render" --print-params >"$tmp/expected" 2>/dev/null || fail "kvor-render --print-params"
[ "$(wc -l <"$tmp/expected")" -eq 111 ] || fail "expected 111 values from kvor-render"

jackd --no-realtime -d dummy -r 48000 -p 256 >"$tmp/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "JACK server did not start"

mkfifo "$tmp/stdin"
stdbuf -oL jalv.gtk3 -g -d -n kvgeneric -x "$uri" <"$tmp/stdin" >"$tmp/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$tmp/stdin"

# The messages come with the first blocks; wait until all 111 are there.
for _ in $(seq 1 150); do
    [ "$(grep -c 'a patch:Set' "$tmp/jalv.log")" -ge 111 ] && break
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 exited"
    sleep 0.1
done

sleep 0.5 # let the last message be written out whole
# "<id> <value>" for every patch:Set from the plug-in to the view, last one wins.
awk '
    /^## Plugin => UI/ { inmsg = 1; next }
    /^## / { inmsg = 0 }
    inmsg && /patch:property/ { sub(/.*kvdv:/, ""); sub(/>.*/, ""); id = $0 }
    inmsg && /patch:value/ && id != "" { v = $0; sub(/^[^"]*"/, "", v); sub(/".*/, "", v); seen[id] = v; id = "" }
    END { for (k in seen) print k, seen[k] }
' "$tmp/jalv.log" | sort >"$tmp/seen"

[ "$(wc -l <"$tmp/seen")" -eq 111 ] || fail "jalv's view received $(wc -l <"$tmp/seen") values, not 111"
sort "$tmp/expected" | join -a 1 - "$tmp/seen" | awk '
    NF != 3 { print "missing " $1; bad = 1; next }
    { d = $2 - $3; if (d < 0) d = -d; a = $2 < 0 ? -$2 : $2; if (d > 1e-5 * (a > 1 ? a : 1)) { print $1 ": view " $3 ", running " $2; bad = 1 } }
    END { exit bad }
' || fail "jalv's view differs from the values the plug-in runs"

echo "jalv.gtk3 -g: the view received all 111 running values"
