# Shared by the Ardour checks in scripts/checks (sourced, from the repository
# root, with ROOT set): installs Ardour when it is missing, builds the LV2
# bundle and kvor-render ($render), makes a private home and temporary
# folder, and defines
#   fail MESSAGE              prints the message and the Ardour logs, exits 1
#   lua SCRIPT LOG [VAR=..]   runs tests/ardour/SCRIPT in ardour7-lua
#   export_session OUT        renders the session "check" with ardour7-export
# Ardour's exporter sometimes crashes on its own as an export ends (a double
# free in its export graph, also without the plug-in: an abort on heap
# corruption or a segfault), and now and then hangs before it starts. Such a
# run is made again (at most five times in all), never counted as a pass; a
# crash is made again only when its backtrace (gdb, from the core file) is in
# Ardour's export code and nowhere in the plug-in.
#
# Ardour is large; it is installed here, and only here.

BUILD="${KV_BUILD_DIR:-$ROOT/build-debug}"
HERE="$ROOT/tests/ardour"

if ! command -v ardour7-lua >/dev/null 2>&1 || ! command -v ardour7-export >/dev/null 2>&1 || ! command -v gdb >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends ardour gdb >/dev/null
fi

[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_TESTS=ON -DKV_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target KvorDivo_LV2 kvor-render -j "$(nproc)" >/dev/null
bundle=$(find "$BUILD/KvorDivo_artefacts" -name '*.lv2' -type d | head -n 1)
[ -n "$bundle" ] || { echo "FAIL: no built bundle under $BUILD"; exit 1; }
plugin_so=$(basename "$(find "$bundle" -name '*.so' | head -n 1)")
render="$BUILD/tools/kvor-render"
# The exporter itself (ardour7-export is a script that starts it), for backtraces.
exporter="$(dirname "$(readlink -f "$(command -v ardour7-export)")")/ardour7-export"
[ -x "$render" ] || { echo "FAIL: no kvor-render in $BUILD/tools"; exit 1; }

tmp=$(mktemp -d)
trap '[ -n "${KV_KEEP:-}" ] || rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    for f in "$tmp"/*.log; do [ -f "$f" ] && { echo "--- $(basename "$f")"; grep -v '^\[WARNING\]' "$f" | tail -n 15; }; done
    exit 1
}

# Ardour keeps its configuration in the home folder: a private one.
mkdir -p "$tmp/home"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config"

# The built bundle, and the LV2 core description beside it, as on a user's
# machine: without it lilv knows no plug-in classes and Ardour files every
# plug-in under "Plugin".
core=""
for d in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib/x86_64-linux-gnu/lv2; do
    [ -f "$d/core.lv2/lv2core.ttl" ] && { core="$d/core.lv2"; break; }
done
[ -n "$core" ] || fail "no LV2 core description (lv2core.ttl, Debian package lv2-dev)"
mkdir -p "$tmp/lv2"
ln -s "$core" "$tmp/lv2/core.lv2"
export LV2_PATH="$(dirname "$bundle"):$tmp/lv2"
export KV_ARDOUR_DIR="$HERE" KV_SESSION_DIR="$tmp/session" KV_SESSION_NAME=check

lua() { # script log [env...]
    script=$1 log=$2
    shift 2
    env "$@" timeout 300 ardour7-lua "$HERE/$script" >"$tmp/$log" 2>&1 || fail "ardour7-lua $script"
}

# The thread that crashed ardour7-export, from its core file (empty when
# there is none to read).
crash_backtrace() { # folder holding the core
    core=$(ls "$1"/core* 2>/dev/null | head -n 1)
    [ -n "$core" ] || return 0
    gdb -batch -ex "bt 30" "$exporter" "$core" 2>/dev/null | grep '^#' || true
    rm -f "$1"/core*
}

export_session() { # output file
    for attempt in 1 2 3 4 5; do
        rc=0
        rm -rf "$tmp/cores"
        mkdir -p "$tmp/cores"
        # Core files land in the exporter's working folder: a crash is looked at below.
        (cd "$tmp/cores" && ulimit -c unlimited 2>/dev/null
         timeout 60 ardour7-export -b float -o "$1" "$tmp/session" check) >"$tmp/export.log" 2>&1 || rc=$?
        [ "$rc" -eq 0 ] && [ -s "$1" ] && return 0
        # Now and then it never gets going (an 8 s session takes it seconds): again.
        if [ "$rc" -eq 124 ]; then
            echo "ardour7-export hung (attempt $attempt), again"
            rm -f "$1"
            continue
        fi
        # Its export graph sometimes frees memory twice when an export ends
        # (also without the plug-in): the C library aborts on the heap
        # corruption, or the free itself segfaults. Such a crash is made again
        # when the crashed thread is in Ardour's export code and nowhere in
        # the plug-in; any other crash fails the check with its backtrace.
        if [ "$rc" -eq 134 ] || [ "$rc" -eq 139 ]; then
            bt=$(crash_backtrace "$tmp/cores")
            printf '%s\n' "$bt" >"$tmp/crash.log"
            if [ -n "$bt" ]; then
                if ! printf '%s\n' "$bt" | grep -q -e "$plugin_so" -e 'kv::' -e 'Kvor' \
                   && printf '%s\n' "$bt" | grep -q 'ARDOUR::Export'; then
                    where=$(printf '%s\n' "$bt" | grep -m 1 -o 'ARDOUR::Export[A-Za-z:_~]*')
                    echo "ardour7-export crashed (signal $((rc - 128))) in $where (attempt $attempt), again"
                    rm -f "$1"
                    continue
                fi
                fail "ardour7-export crashed (signal $((rc - 128))) outside Ardour's export code (backtrace in crash.log)"
            fi
            # No core to read: the C library's own heap-corruption report still tells.
            if [ "$rc" -eq 134 ] && grep -qiE 'corrupt|double free|free\(\)|malloc' "$tmp/export.log"; then
                echo "ardour7-export aborted with heap corruption (attempt $attempt), again"
                rm -f "$1"
                continue
            fi
        fi
        fail "ardour7-export exited with $rc"
    done
    fail "ardour7-export failed five times in a row"
}
