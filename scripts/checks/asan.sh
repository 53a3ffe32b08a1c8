#!/bin/sh
# Opens and closes the editor 100 times on one processor (with language
# switches, also ones whose rebuild arrives after the window is gone) in a
# build with AddressSanitizer and LeakSanitizer: no leak, no use after free.
# The window, browser and about tests of the editor frame run there too.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD="$ROOT/build-asan"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_ASAN=ON -DKV_TESTS=ON -DKV_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target kv_editor_tests -j "$(nproc)"

# Leaks inside the system's X11 and font libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$ROOT/tests/editor/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1"

xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD/tests/editor/kv_editor_tests" \
    --gtest_filter='EditorLifecycle.*:EditorLanguage.*:EditorWindow.*:Browser.*:About.*:ContentTimer.*'
