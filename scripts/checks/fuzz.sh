#!/bin/sh
# Fuzzes the plug-in's doors to the outside with libFuzzer, each target for a
# bounded time (KV_FUZZ_SECONDS, default 60) from the seed inputs in
# tests/fuzz/seeds, in a clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer:
#   state   arbitrary bytes as a saved chunk (restore, audio, save fixed point)
#   text    arbitrary text into every parameter's value field
#   params  non-finite and huge parameter values, then a block of any size and input
#   wav     arbitrary bytes as kvor-render's input file
# An input that runs longer than five seconds counts as a hang (far above
# any real input, also on a loaded machine). Prints the
# executions and coverage of each target; a finding stops the stage, its input
# is kept under build-fuzz/findings.
#
#   scripts/checks/fuzz.sh [target ...]
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD="$ROOT/build-fuzz"
SECONDS_EACH=${KV_FUZZ_SECONDS:-60}
TARGETS=${*:-state text params wav}

# The compiler and libFuzzer's runtime: Debian's clang-14 and libclang-rt-14-dev.
if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev \
        || { echo "fuzz: clang-14 and libclang-rt-14-dev are needed"; exit 1; }
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF >/dev/null
for t in $TARGETS; do
    cmake --build "$BUILD" --target "kv_fuzz_$t" -j "$(nproc)"
done

# No leak check: the targets keep one processor and the framework's runtime for
# the whole run (libFuzzer would otherwise run every input that allocates more
# than it frees a second time, to look for leaks it cannot report).
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$BUILD/findings"
summary=""
status=0
for t in $TARGETS; do
    work="$BUILD/corpus/$t"
    mkdir -p "$work"
    dict=""
    [ -f "$ROOT/tests/fuzz/$t.dict" ] && dict="-dict=$ROOT/tests/fuzz/$t.dict"
    log="$BUILD/fuzz-$t.log"
    maxlen=16384
    [ "$t" = state ] && maxlen=70000 # past the largest chunk a restore looks at
    # The corpus grows in build-fuzz between runs; the seeds in the repository stay as they are.
    if "$BUILD/tests/fuzz/kv_fuzz_$t" "$work" "$ROOT/tests/fuzz/seeds/$t" $dict \
           -max_total_time="$SECONDS_EACH" -timeout=5 -rss_limit_mb=2048 -max_len="$maxlen" -detect_leaks=0 \
           -print_final_stats=1 -artifact_prefix="$BUILD/findings/$t-" >"$log" 2>&1; then
        result="no finding"
    else
        result="FINDING (see $log and $BUILD/findings)"
        status=1
        tail -n 40 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    summary="$summary$(printf '%-7s %10s executions  cov %6s  ft %6s  %s' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result")
"
done
printf 'fuzz (%s s each):\n%s' "$SECONDS_EACH" "$summary"
exit $status
