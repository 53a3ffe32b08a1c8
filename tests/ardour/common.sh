# Shared by the Ardour checks in scripts/checks (sourced, from the repository
# root, with ROOT set): installs Ardour when it is missing, builds the LV2
# bundle and kvor-render ($render), makes a private home and temporary
# folder, and defines
#   fail MESSAGE              prints the message and the Ardour logs, exits 1
#   lua SCRIPT LOG [VAR=..]   runs tests/ardour/SCRIPT in ardour7-lua
#   export_session OUT        renders the session "check" with ardour7-export
# Ardour's exporter sometimes aborts with heap corruption on its own (also
# without the plug-in), and now and then hangs before it starts: such a run
# is retried (at most five times), never counted as a pass.
#
# Ardour is large; it is installed here, and only here.

BUILD="${KV_BUILD_DIR:-$ROOT/build-debug}"
HERE="$ROOT/tests/ardour"

if ! command -v ardour7-lua >/dev/null 2>&1 || ! command -v ardour7-export >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends ardour >/dev/null
fi

[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_TESTS=ON -DKV_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target KvorDivo_LV2 kvor-render -j "$(nproc)" >/dev/null
bundle=$(find "$BUILD/KvorDivo_artefacts" -name '*.lv2' -type d | head -n 1)
[ -n "$bundle" ] || { echo "FAIL: no built bundle under $BUILD"; exit 1; }
render="$BUILD/tools/kvor-render"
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

export_session() { # output file
    for attempt in 1 2 3 4 5; do
        rc=0
        timeout 60 ardour7-export -b float -o "$1" "$tmp/session" check >"$tmp/export.log" 2>&1 || rc=$?
        [ "$rc" -eq 0 ] && [ -s "$1" ] && return 0
        # An abort with the C library's heap-corruption report is the exporter's own fault: again.
        if [ "$rc" -eq 134 ] && grep -qiE 'corrupt|double free|free\(\)|malloc' "$tmp/export.log"; then
            echo "ardour7-export aborted with heap corruption (attempt $attempt), again"
            rm -f "$1"
            continue
        fi
        # Now and then it never gets going (an 8 s session takes it seconds): again.
        if [ "$rc" -eq 124 ]; then
            echo "ardour7-export hung (attempt $attempt), again"
            rm -f "$1"
            continue
        fi
        fail "ardour7-export exited with $rc"
    done
    fail "ardour7-export aborted five times in a row"
}
