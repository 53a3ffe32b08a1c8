#!/bin/sh
# Runs the three-thread test (host state thread saving and restoring chunks,
# message thread running dice, undo, the B operations and parameter changes,
# audio thread processing) in a build with ThreadSanitizer: no data race.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD="$ROOT/build-tsan"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_TSAN=ON -DKV_TESTS=ON -DKV_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target kv_plugin_tests -j "$(nproc)"

# Any report fails the run.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:history_size=4"

"$BUILD/tests/plugin/kv_plugin_tests" --gtest_filter='OpsThreads.*' --gtest_repeat=3
