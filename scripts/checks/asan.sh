#!/bin/sh
# Opens and closes the editor 100 times on one processor (with language
# switches, also ones whose rebuild arrives after the window is gone) in a
# build with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer:
# no leak, no use after free, no undefined behaviour. The window, browser and
# about tests of the editor frame run there too, and so do the engine's and
# the processor's tests of hostile input (saved chunks, values that are not
# numbers, huge samples, extreme host tempo and position) and of the state
# chunk, and the LV2 bundle's in a lilv host.
# Any finding stops the stage with a failure: AddressSanitizer and
# UndefinedBehaviorSanitizer halt on the first error (the build also has
# -fno-sanitize-recover=all).
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD="$ROOT/build-asan"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_ASAN=ON -DKV_UBSAN=ON -DKV_TESTS=ON -DKV_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target kv_editor_tests kv_core_tests kv_plugin_tests \
    kv_host_truth_tests kv_lv2_hostile_tests -j "$(nproc)"

# Leaks inside the system's X11 and font libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$ROOT/tests/editor/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

"$BUILD/tests/kv_core_tests" --gtest_filter='HostileEngine.*:ChainRobustness.*:HostClock.*'
"$BUILD/tests/plugin/kv_plugin_tests" --gtest_filter='*Hostile*:StateTest.*:StateGuardText.*:ParameterTest.*'
"$BUILD/tests/host/kv_lv2_hostile_tests"
"$BUILD/tests/host/kv_host_truth_tests" --gtest_filter='HostTruth.ExtremeHostTime*'

xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD/tests/editor/kv_editor_tests" \
    --gtest_filter='EditorLifecycle.*:EditorLanguage.*:EditorWindow.*:Browser.*:About.*:ContentTimer.*'
